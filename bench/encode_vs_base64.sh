#!/usr/bin/env bash
# Times one kolvex run that sends a file of 255 parts of 512 lines
# (8,094,720 bytes) against base64 encoding the same file, side by side.
#   bench/encode_vs_base64.sh [runs]     (default 15; best and median shown)
# Builds a Release kolvex in build-release/ first.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOLVEX_TESTS=OFF >/dev/null
cmake --build build-release --target kolvex >/dev/null
kolvex=$(find "$PWD/build-release" -type f -name kolvex -perm -u+x | head -n 1)
[ -x "$kolvex" ] || { echo "no kolvex binary in build-release" >&2; exit 1; }

# The world: its paths hold no '.', as the server requires.
world=$(mktemp -d /tmp/kolvexbenchXXXXXX)
trap 'rm -rf "$world"' EXIT
mkdir -p "$world/files" "$world/spool" "$world/store" "$world/msg"
head -c 8094720 /dev/urandom >"$world/files/BIG.BIN"
# Line 2: 40000 bytes per part gives 512-line parts for a short request.
cat >"$world/kolvex.cfg" <<CFG
0
40000
4092
$world/spool/MAIL.IMP
$world/files/
HOMEBBS
$world/store/
255
SYSOP
CFG
printf 'SP KOLVEX @ HOMEBBS < USER1\nBIG.BIN\n\n' >"$world/msg/REQUEST.MSG"

nanos() { date +%s%N; }
# Prints the elapsed nanoseconds of one run of the command given.
timeRun() {
  local start end
  start=$(nanos)
  "$@"
  end=$(nanos)
  echo $((end - start))
}
runKolvex() {
  rm -f "$world/spool/MAIL.IMP"
  (cd "$world" && "$kolvex" "$world/msg/REQUEST.MSG")
}
runBase64() { base64 "$world/files/BIG.BIN" >"$world/spool/BIG.B64"; }

# One run of each first: it warms the page cache and checks the output.
runKolvex
parts=$(grep -c '^ go_7+\. ' "$world/spool/MAIL.IMP" || true)
[ "$parts" -eq 255 ] || { echo "kolvex wrote $parts parts, not 255" >&2; exit 1; }
runBase64

kolvexTimes=()
base64Times=()
for ((i = 0; i < runs; i++)); do
  kolvexTimes+=("$(timeRun runKolvex)")
  base64Times+=("$(timeRun runBase64)")
done

# best and median of a list of nanosecond counts, in milliseconds
summary() {
  printf '%s\n' "$@" | sort -n | awk '
    { t[NR] = $1 }
    END { printf "best %.1f ms, median %.1f ms", t[1] / 1e6, t[int((NR + 1) / 2)] / 1e6 }'
}
best() { printf '%s\n' "$@" | sort -n | head -n 1; }

echo "file: 8,094,720 bytes, 255 parts of 512 lines; $runs runs of each"
echo "kolvex: $(summary "${kolvexTimes[@]}")  ($(stat -c %s "$world/spool/MAIL.IMP" 2>/dev/null || echo 0) bytes out)"
echo "base64: $(summary "${base64Times[@]}")  ($(stat -c %s "$world/spool/BIG.B64") bytes out)"
awk -v k="$(best "${kolvexTimes[@]}")" -v b="$(best "${base64Times[@]}")" \
  'BEGIN { printf "kolvex / base64 (best): %.2f\n", k / b }'
