#!/usr/bin/env bash
# Times the join of 255 parts of 512 lines beside `base64 -d` on the same
# number of bytes, in one directory, and one part of 512 lines undamaged
# beside the same part with one damaged character in every line.
#   bench/join_vs_base64.sh [directory]    (default /tmp)
# Best of several runs each; the ratios are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-/tmp}
runs=7

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kolvex_join_bench >/dev/null
bench=build/bench/kolvex_join_bench
if [ ! -x "$bench" ]; then
  echo "Google Benchmark (libbenchmark-dev) is needed for $bench" >&2
  exit 1
fi

work=$(mktemp -d "$dir/b64bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((255 * 512 * 62))
head -c "$bytes" /dev/urandom | base64 >"$work/data.b64"
base64_ms=
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  base64 -d "$work/data.b64" >"$work/data.bin"
  end=$(date +%s%N)
  ms=$(awk -v d=$((end - start)) 'BEGIN { printf "%.2f", d / 1e6 }')
  base64_ms=$(awk -v a="$ms" -v b="${base64_ms:-1e9}" 'BEGIN { print (a < b) ? a : b }')
done

# The best real time of each benchmark, in milliseconds.
KOLVEX_BENCH_DIR=$dir "$bench" --benchmark_format=csv \
  --benchmark_repetitions="$runs" 2>/dev/null >"$work/bench.csv"
best() {
  awk -F, -v name="$1" '
    $1 == "\"" name "\"" {
      t = $3; if ($5 == "us") t /= 1000; if ($5 == "ns") t /= 1e6
      if (best == "" || t < best) best = t
    }
    END { printf "%.3f", best }' "$work/bench.csv"
}
join_ms=$(best "BM_Join255Parts/real_time")
clean_ms=$(best "BM_JoinPart/damaged:0/real_time")
damaged_ms=$(best "BM_JoinPart/damaged:1/real_time")

echo "directory:                          $dir"
echo "join of 255 parts x 512 lines:      $join_ms ms"
echo "base64 -d of the same $bytes bytes: $base64_ms ms"
awk -v j="$join_ms" -v b="$base64_ms" \
  'BEGIN { printf "join / base64 -d:                   %.2f (target <= 1)\n", j / b }'
echo "one part of 512 lines, undamaged:   $clean_ms ms"
echo "the same, one damaged char a line:  $damaged_ms ms"
awk -v d="$damaged_ms" -v c="$clean_ms" \
  'BEGIN { printf "damaged / undamaged:                %.2f (target <= 10)\n", d / c }'
