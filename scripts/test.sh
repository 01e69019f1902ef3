#!/usr/bin/env bash
# Builds Kolvex and Quendel and runs every test.
#   scripts/test.sh             the normal build, in build/
#   scripts/test.sh --sanitize  built with AddressSanitizer and UBSan, in build-sanitize/
# The normal run then tests the users' tool on Windows, under Wine
# (scripts/build-windows.sh --test), or says why it skipped them.
# Missing Debian packages are installed when run as root; otherwise named.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options+=(-DKOLVEX_SANITIZE=ON)
fi

scripts/ensure-packages.sh

cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" --parallel
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The users' tool on its other hosts, once (not again under the sanitizers).
if [ "$build" = build ]; then
  scripts/host-tests.sh "Windows (Wine)" \
    "g++-mingw-w64-x86-64-posix googletest wine wine64" \
    scripts/build-windows.sh --test
fi
