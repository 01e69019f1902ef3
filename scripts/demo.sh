#!/usr/bin/env bash
# Builds Kolvex, Quendel and bbsim (in build/, as scripts/test.sh does) and
# runs the demo: server A at BBSA sends a file to server B at BBSB through
# damage, an error report and a correction. Exits 0 when B's file matches
# A's, bytes and time stamp. Arguments go to bbsim (--seed N, --keep).
# Missing Debian packages are installed when run as root; otherwise named.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh

echo "Building Kolvex, Quendel and bbsim in build/ ..."
cmake -S . -B build -G Ninja >/dev/null
if ! cmake --build build --parallel >build/demo-build.log 2>&1; then
  cat build/demo-build.log
  exit 1
fi
echo
exec build/tools/bbsim/bbsim "$@"
