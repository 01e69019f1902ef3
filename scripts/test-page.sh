#!/usr/bin/env bash
# The page's tests in a real browser: builds kolvex-7p.html
# (scripts/build-page.sh), keeps the road tests' inputs and the bad-input
# fixtures, and drives the page in headless Chromium with puppeteer-core
# (tests/page/page_test.mjs), against the Linux kolvex-7p of build/.
#   scripts/test-page.sh          every case, with screenshots
#   scripts/test-page.sh --big    also times the 255-part file's decode
# The screenshots land in build/page-test/screenshots/. Missing Debian
# packages (chromium; nodejs and npm where there is no node) are installed
# when run as root; otherwise named.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(chromium)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
scripts/ensure-packages.sh "${packages[@]}"
scripts/build-page.sh

[ -d build ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kolvex-7p tool_roads_test page_fixtures >/dev/null
out=build/page-test
rm -rf "$out"
mkdir -p "$out"
# The road tests run in a zone other than UTC, as the page's browser does.
if ! KOLVEX_ROAD_FIXTURES="$PWD/$out/fixtures/roads" TZ=Europe/Berlin \
    build/tests/tool_roads_test >"$out/roads.log" 2>&1; then
  cat "$out/roads.log"
  exit 1
fi
build/tests/page_fixtures "$out/fixtures/bad"

(cd tests/page && npm ci --no-audit --no-fund --loglevel=error)
node tests/page/page_test.mjs --page build-page/kolvex-7p.html \
  --tool build/tools/kolvex7p/kolvex-7p --fixtures "$out/fixtures" \
  --out "$out/screenshots" "$@"
