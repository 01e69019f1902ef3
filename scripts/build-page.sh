#!/usr/bin/env bash
# Builds kolvex-7p.html, the users' tool as one self-contained page for a
# browser, into build-page/: the tool's core built to WebAssembly by
# Debian's emscripten, inlined with the page's HTML, CSS and script.
#   scripts/build-page.sh                 build-page/kolvex-7p.html
#   scripts/build-page.sh --package [DIR] and a copy in DIR (the current
#                                         directory by default)
# Debian's emscripten is installed when missing and run as root; otherwise
# named.
set -euo pipefail
mode="${1:-}"
destination="${2:-$PWD}"
case "$mode" in
  "" | --package) ;;
  *) echo "usage: scripts/build-page.sh [--package [DIR]]" >&2; exit 1 ;;
esac
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh cmake ninja-build emscripten
# Debian's emcc runs on node, whose modules (acorn ...) Debian keeps here;
# a node from elsewhere does not look there by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S . -B build-page -G Ninja -DKOLVEX_TOOL_ONLY=ON \
  -DKOLVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-page --target kolvex7p_html
echo "Built build-page/kolvex-7p.html ($(stat -c %s build-page/kolvex-7p.html) bytes)"
if [ "$mode" = --package ]; then
  mkdir -p "$destination"
  cp build-page/kolvex-7p.html "$destination/"
  echo "Packed $destination/kolvex-7p.html"
fi
