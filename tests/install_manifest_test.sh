#!/usr/bin/env bash
# The install and package tests install from the build tree, which notes
# each install in its install_manifest.txt; the sysop uninstalls with that
# file. Both tests must leave the note of his own install as it was.
#   tests/install_manifest_test.sh BUILD_DIR PROGRAM...
set -euo pipefail
export LC_ALL=C

build=$1
shift
here=$(dirname "$0")
manifest=$build/install_manifest.txt

fail() {
  echo "install_manifest_test: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kolvexmanifestXXXXXX")
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/real"; fi
trap 'if [ -f "$work/real" ]; then mv -f "$work/real" "$manifest"; else rm -f "$manifest"; fi
      rm -rf "$work"' EXIT

mine="/usr/local/bin/kolvex-7p"
for test in install_test package_test; do
  printf '%s\n' "$mine" >"$manifest"
  status=0
  "$here/$test.sh" "$build" "$@" >"$work/$test.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "$test failed: $(cat "$work/$test.log")"
  [ "$(cat "$manifest" 2>/dev/null)" = "$mine" ] ||
    fail "$test left install_manifest.txt naming $(head -n 3 "$manifest" 2>/dev/null | tr '\n' ' ')instead of the sysop's install"
done
