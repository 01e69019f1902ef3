#!/usr/bin/env bash
# A release, side by side in DIR (release/ by default): the Debian package
# (kolvex_VERSION_ARCH.deb: the server, Quendel, kolvexctl and kolvex-7p),
# the users' tool for Windows (kolvex-7p-VERSION-win64.zip) and the users'
# page (kolvex-7p.html).
#   scripts/release.sh [DIR]
# Missing Debian packages are installed when run as root; otherwise named.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
out="$(realpath -m "${1:-release}")"

scripts/ensure-packages.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOLVEX_TESTS=OFF >/dev/null
cmake --build build-release
mkdir -p "$out"
(cd "$out" && cpack --config "$root/build-release/CPackConfig.cmake" >/dev/null &&
  rm -rf _CPack_Packages)
scripts/build-windows.sh --package "$out"
scripts/build-page.sh --package "$out"
echo "The release, in $out:"
ls -l "$out"
