#!/usr/bin/env bash
# Builds the Debian package of the build tree with CPack in a temporary
# directory and reads it back: the files it installs below /usr, its
# maintainer and description, and its dependencies on the C and C++ runtime.
#   tests/package_test.sh BUILD_DIR PROGRAM...   (PROGRAM: kolvex, quendel, kolvexctl, kolvex-7p)
# Exits 77 (skipped) where dpkg-deb is missing.
set -euo pipefail
export LC_ALL=C

build=$1
shift
programs=("$@")

fail() {
  echo "package_test: $*" >&2
  exit 1
}
command -v dpkg-deb >/dev/null || { echo "package_test: no dpkg-deb, skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kolvexpackageXXXXXX")
. "$(dirname "$0")/keep_install_manifest.sh"
keepInstallManifest "$build" "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(find "$work" -maxdepth 1 -name 'kolvex_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no kolvex_*.deb: $(cat "$work/cpack.log")"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
expected=(./usr/share/man/man8/kolvex.8.gz ./usr/share/man/man8/quendel.8.gz
  ./usr/share/man/man8/kolvexctl.8.gz ./usr/share/man/man1/kolvex-7p.1.gz
  ./usr/share/man/man5/kolvex.cfg.5.gz ./usr/share/doc/kolvex/examples/kolvex.cfg
  ./usr/share/doc/kolvex/examples/QUENDEL.CFG ./usr/share/doc/kolvex/README.md
  ./usr/share/doc/kolvex/LICENSE ./usr/share/doc/kolvex/copyright)
for program in "${programs[@]}"; do expected+=("./usr/bin/$program"); done
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done

for field in Package Version Architecture Maintainer Description Section; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  grep -q "\b$library\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
done

# The copyright file in Debian's machine-readable format: its header, one
# Files paragraph for everything, and the licence's text.
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kolvex/copyright)
[ "$(head -n 1 <<<"$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file lacks its Format line"
for line in "Upstream-Name: kolvex" "Files: *" "Copyright: 2026 the Kolvex authors" \
  "License: Expat"; do
  grep -qxF "$line" <<<"$copyright" || fail "the copyright file lacks \"$line\""
done
grep -q "^ Permission is hereby granted, free of charge" <<<"$copyright" ||
  fail "the copyright file lacks the licence's text"
# The description tells the sysop to check the setup after every change.
description=$(dpkg-deb -f "$deb" Description)
grep -q "kolvexctl check" <<<"$description" ||
  fail "the package description does not name kolvexctl check"
