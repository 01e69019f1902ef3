#!/usr/bin/env bash
# Runs the tests of the users' tool on another host, or says why it cannot.
#   scripts/host-tests.sh LABEL "PACKAGE..." COMMAND...
# COMMAND installs the Debian packages it needs when run as root. Without
# root and without those packages the tests are skipped with a note; under
# CI (CI=true) a skipped host test fails the run.
set -euo pipefail
source "$(dirname "$0")/missing-packages.sh"
label="$1"
packages="$2"
shift 2

# shellcheck disable=SC2086  # the list splits into its packages
missing_packages $packages
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the $label tests: missing Debian packages ${missing[*]}," \
    "which only root can install (sudo apt-get install ${missing[*]})" >&2
  if [ "${CI:-}" = true ]; then
    echo "Under CI a skipped host test fails the run." >&2
    exit 1
  fi
  exit 0
fi
echo "Running the $label tests: $*"
"$@"
