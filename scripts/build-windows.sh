#!/usr/bin/env bash
# kolvex-7p.exe, the users' tool for 64-bit Windows, cross-built with
# Debian's mingw-w64 in build-windows/ (only the tool and its tests).
#   scripts/build-windows.sh            build-windows/tools/kolvex7p/kolvex-7p.exe
#   scripts/build-windows.sh --test     and run its tests under Wine: the
#                                       tool's unit tests, the Windows host's
#                                       own, the imports, and the road tests
#                                       with the Linux server (build/)
#   scripts/build-windows.sh --package [DIR]
#                                       and kolvex-7p-VERSION-win64.zip in DIR
#                                       (the current directory by default)
# Missing Debian packages are installed when run as root; otherwise named.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mode="${1:-}"
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest)
case "$mode" in
  "") ;;
  --test) packages+=(wine wine64 g++ libgtest-dev) ;;
  --package) packages+=(g++ groff-base) ;;
  *) echo "usage: scripts/build-windows.sh [--test | --package [DIR]]" >&2; exit 1 ;;
esac
scripts/ensure-packages.sh "${packages[@]}"

build=build-windows
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKOLVEX_TOOL_ONLY=ON \
  -DKOLVEX_GTEST_SOURCE=/usr/src/googletest >/dev/null
cmake --build "$build" --parallel
exe="$root/$build/tools/kolvex7p/kolvex-7p.exe"
echo "Built $exe ($(stat -c %s "$exe") bytes)"

if [ "$mode" = "--test" ]; then
  export WINEDEBUG=-all
  # Wine makes its prefix on the first run; a few seconds, once.
  wine "$exe" --version >/dev/null
  ctest --test-dir "$build" --output-on-failure
  # The road tests: the Linux server under bbsim, the .exe as the user's
  # tool, in a zone other than UTC.
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --parallel --target tool_roads_wine_test
  TZ=Europe/Berlin KOLVEX7P_WINDOWS_EXE="$exe" build/tests/tool_roads_wine_test
fi

if [ "$mode" = "--package" ]; then
  mkdir -p "${2:-.}"
  out="$(cd "${2:-.}" && pwd)"
  version="$(sed -n 's/^project(kolvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
  # The zip is made by the tool's own zip writer, built for this machine.
  cmake -S . -B build-pack -G Ninja -DKOLVEX_TOOL_ONLY=ON -DKOLVEX_TESTS=OFF >/dev/null
  cmake --build build-pack --parallel --target kolvex7p_pack
  stage="$(mktemp -d)"
  trap 'rm -rf "$stage"' EXIT
  # CR LF; a text with letters beyond ASCII starts with the UTF-8 mark, or
  # Notepad before Windows 10 reads it in the ANSI code page.
  crlf() {
    : >"$2"
    if LC_ALL=C grep -qP '[^\x00-\x7F]' "$1"; then printf '\357\273\277' >"$2"; fi
    sed 's/$/\r/' "$1" >>"$2"
    touch -r "$1" "$2"
  }
  cp -p "$exe" "$stage/kolvex-7p.exe"
  x86_64-w64-mingw32-strip "$stage/kolvex-7p.exe"
  touch -r "$exe" "$stage/kolvex-7p.exe"
  groff -man -Tascii -P-c -P-b -P-u man/kolvex-7p.1 2>/dev/null | sed 's/$/\r/' \
    >"$stage/kolvex-7p.txt"
  touch -r man/kolvex-7p.1 "$stage/kolvex-7p.txt"
  crlf docs/user-guide.md "$stage/user-guide.txt"
  crlf LICENSE "$stage/LICENSE.txt"
  zip="$out/kolvex-7p-$version-win64.zip"
  build-pack/tools/kolvex7p/kolvex7p_pack "$zip" "$stage/kolvex-7p.exe" \
    "$stage/kolvex-7p.txt" "$stage/user-guide.txt" "$stage/LICENSE.txt"
  echo "Packed $zip ($(stat -c %s "$zip") bytes)"
fi
