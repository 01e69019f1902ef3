#!/usr/bin/env bash
# Prints every speed and memory figure of Kolvex in one table, beside
# base64, base64 -d and cat on the same data, measured in one run:
#   - encode: one kolvex run that answers a request for a file of 255 parts
#     of 512 lines (8,094,720 bytes);
#   - join: the kolvex run that stores the last of those 255 parts and joins
#     them, and the same with one damaged character in every data line;
#   - peak memory of each run, for that file and for one of 1 MB.
# Then the in-process benchmarks of bench/, where Google Benchmark is found.
#
#   bench/report.sh [runs]       (default 5; medians are shown)
#
# Builds its own Release tree in build-bench/ and its worlds in a temporary
# directory, and runs only the real kolvex binary: the spool file it writes
# is cut into part messages, which a second server takes in as uploads.
# Peak memory is GNU time's %M (apt-get install time).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
runs=${1:-5}
case $runs in '' | *[!0-9]* | 0) echo "usage: bench/report.sh [runs]" >&2; exit 2 ;; esac

echo "Building Release in build-bench/ ..." >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVEX_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
kolvex=$PWD/build-bench/driver/kolvex
[ -x "$kolvex" ] || { echo "no kolvex in build-bench/driver" >&2; exit 1; }

gnuTime=$(command -v /usr/bin/time || true)
if [ -z "$gnuTime" ] || ! "$gnuTime" -f %M true >/dev/null 2>&1; then
  echo "GNU time not found: peak memory is not measured (apt-get install time)" >&2
  gnuTime=
fi

# The world's paths hold no '.', which kolvex refuses in its settings.
work=$(mktemp -d /tmp/kolvexreportXXXXXX)
trap 'rm -rf "$work"' EXIT

# A server in directory $1 with own BBS $2 and part size $3.
makeServer() {
  mkdir -p "$1/files" "$1/store" "$1/spool" "$1/msg" "$1/out"
  printf '0\n%s\n4092\n%s/spool/MAIL.IMP\n%s/files/\n%s\n%s/store/\n255\nSYSOP\n' \
    "$3" "$1" "$1" "$2" "$1" >"$1/kolvex.cfg"
}
# A: sends files in parts of 512 lines (40000 gives 31744 bytes per part for
# a short request). B: takes the parts in.
makeServer "$work/a" BBSA 40000
makeServer "$work/b" BBSB 9424
bigBytes=$((255 * 512 * 62))
midBytes=$((1024 * 1024))
head -c "$bigBytes" /dev/urandom >"$work/a/files/BIG.BIN"
head -c "$midBytes" /dev/urandom >"$work/a/files/MID.BIN"
base64 "$work/a/files/BIG.BIN" >"$work/big.b64"

# Cuts spool file $1 into upload messages $2/UP001.MSG ... for server B;
# with $3 = damage, every data line gets one character changed, at a place
# that moves along the line from one line to the next.
cutIntoUploads() {
  rm -rf "$2" && mkdir -p "$2"
  awk -v dir="$2" -v damage="${3:-}" '
    /^S. / { n++; file = sprintf("%s/UP%03d.MSG", dir, n); inPart = 0
             print "SP KOLVEX @ BBSB < USER1" > file; next }
    /^7\+ File: / { sub(/^7\+ File: /, ""); print > file; next }
    /^ go_7\+\. / { inPart = 1; print > file; next }
    /^ stop_7\+\./ { inPart = 0; print > file; next }
    inPart && damage != "" && length($0) == 69 {
      p = (lines++ * 29) % 67 + 1
      c = substr($0, p, 1) == "!" ? "#" : "!"
      $0 = substr($0, 1, p - 1) c substr($0, p + 1)
    }
    { print > file }
    /^\/EX$/ { close(file) }' "$1"
}

# Stores every upload but the last in B's storage, and keeps a copy of it,
# so that each timed run starts from the same 254 stored parts.
storeAllButLast() {
  rm -rf "$work/b/store" "$work/b/ready" && mkdir -p "$work/b/store"
  local upload last
  last=$(ls "$1"/UP*.MSG | tail -n 1)
  for upload in "$1"/UP*.MSG; do
    [ "$upload" = "$last" ] && break
    (cd "$work/b" && "$kolvex" "$upload" >/dev/null)
  done
  cp -a "$work/b/store" "$work/b/ready"
}
restoreStore() {
  rm -rf "$work/b/store" "$work/b/files" "$work/b/spool"
  cp -a "$work/b/ready" "$work/b/store"
  mkdir -p "$work/b/files" "$work/b/spool"
}
clearSpoolA() { rm -f "$work/a/spool/MAIL.IMP"; }
nothing() { :; }

# One run: prepares with $1, then runs the rest in directory $2 with its
# output to $3, under GNU time. Prints "nanoseconds kilobytes".
timedRun() {
  local prepare=$1 dir=$2 out=$3 start end kilobytes=0
  shift 3
  "$prepare"
  start=$(date +%s%N)
  if [ -n "$gnuTime" ]; then
    (cd "$dir" && exec "$gnuTime" -f %M -o "$work/memory" "$@" >"$out")
  else
    (cd "$dir" && exec "$@" >"$out")
  fi
  end=$(date +%s%N)
  [ -n "$gnuTime" ] && kilobytes=$(tail -n 1 "$work/memory")
  echo "$((end - start)) $kilobytes"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# measure NAME PREPARE DIR OUT COMMAND...: one warm-up run, then $runs runs;
# sets time_NAME (ms) and memory_NAME (MB), medians both.
measure() {
  local name=$1 i
  shift
  timedRun "$@" >/dev/null
  : >"$work/runs"
  for ((i = 0; i < runs; i++)); do timedRun "$@" >>"$work/runs"; done
  printf -v "time_$name" '%s' "$(cut -d' ' -f1 "$work/runs" | median | awk '{ printf "%.1f", $1 / 1e6 }')"
  printf -v "memory_$name" '%s' "$(cut -d' ' -f2 "$work/runs" | median | awk '{ printf "%.1f", $1 / 1024 }')"
}
request() { printf 'SP KOLVEX @ BBSA < USER1\n%s\n\n' "$1" >"$work/a/msg/$1.MSG"; }
fail() { echo "report: $*" >&2; exit 1; }

echo "Encoding ..." >&2
request BIG.BIN
request MID.BIN
measure encode clearSpoolA "$work/a" /dev/null "$kolvex" "$work/a/msg/BIG.BIN.MSG"
parts=$(grep -c '^ go_7+\. ' "$work/a/spool/MAIL.IMP" || true)
[ "$parts" -eq 255 ] || fail "kolvex sent $parts parts, not 255"
cp "$work/a/spool/MAIL.IMP" "$work/big.imp"
measure base64 nothing "$work" "$work/out.b64" base64 "$work/a/files/BIG.BIN"
measure catBin nothing "$work" "$work/out.bin" cat "$work/a/files/BIG.BIN"
measure encodeMid clearSpoolA "$work/a" /dev/null "$kolvex" "$work/a/msg/MID.BIN.MSG"
cp "$work/a/spool/MAIL.IMP" "$work/mid.imp"

echo "Joining ..." >&2
# joinRun NAME SPOOL FILE [damage]: times the run that stores the last part.
joinRun() {
  cutIntoUploads "$2" "$work/up$1" "${4:-}"
  storeAllButLast "$work/up$1"
  local last
  last=$(ls "$work/up$1"/UP*.MSG | tail -n 1)
  measure "$1" restoreStore "$work/b" /dev/null "$kolvex" "$last"
  [ ! -e "$work/b/spool/MAIL.IMP" ] || fail "$1: the join answered: $(head -c 2000 "$work/b/spool/MAIL.IMP")"
  [ -f "$work/b/files/$3" ] || fail "$1: no $3 was joined"
  # Data lines (62 bytes each) in which the joined file differs.
  printf -v "wrong_$1" '%s' "$(cmp -l "$work/b/files/$3" "$work/a/files/${3^^}" |
    awk '{ print int(($1 - 1) / 62) }' | uniq | wc -l)"
}
joinRun join "$work/big.imp" big.bin
joinRun damaged "$work/big.imp" big.bin damage
joinRun joinMid "$work/mid.imp" mid.bin
[ "$wrong_join" -eq 0 ] && [ "$wrong_joinMid" -eq 0 ] || fail "an undamaged join differs from the file sent"
cat "$work"/upjoin/UP*.MSG >"$work/parts.txt"
measure base64d nothing "$work" "$work/out.bin" base64 -d "$work/big.b64"
measure catText nothing "$work" "$work/out.txt" cat "$work/parts.txt"

# The table, in Markdown.
mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.0f", b / 1e6 / (t / 1e3) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '| %s | %s ms | %s MB/s | %s | %s MB |\n' "$1" "$2" "$(mbps "$bigBytes" "$2")" "$3" "$4"; }
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, ${cpu:-unknown CPU}; medians of $runs runs; MB/s of the file's $bigBytes bytes."
echo
echo "| run (8,094,720-byte file, 255 parts of 512 lines) | time | speed | vs. | peak memory |"
echo "|---|---:|---:|---:|---:|"
row "kolvex: encode (the request's run)" "$time_encode" "$(ratio "$time_encode" "$time_base64") × base64" "$memory_encode"
row "base64" "$time_base64" "1.00" "$memory_base64"
row "cat of the file" "$time_catBin" "$(ratio "$time_catBin" "$time_base64") × base64" "$memory_catBin"
row "kolvex: join (the run that stores part 255)" "$time_join" "$(ratio "$time_join" "$time_base64d") × base64 -d" "$memory_join"
row "kolvex: join, one damaged character in every line" "$time_damaged" "$(ratio "$time_damaged" "$time_base64d") × base64 -d" "$memory_damaged"
row "base64 -d" "$time_base64d" "1.00" "$memory_base64d"
row "cat of the 255 part messages" "$time_catText" "$(ratio "$time_catText" "$time_base64d") × base64 -d" "$memory_catText"
echo
echo "| peak memory of kolvex | 1 MB file (34 parts) | 8 MB file (255 parts) |"
echo "|---|---:|---:|"
echo "| encode | $memory_encodeMid MB | $memory_encode MB |"
echo "| join | $memory_joinMid MB | $memory_join MB |"
echo
echo "The damaged join gave back $((255 * 512 - wrong_damaged)) of its $((255 * 512)) damaged lines as sent;"
echo "$wrong_damaged were taken wrong: changes that the line checks cannot tell from the original."

# The in-process benchmarks of the codec and the joiner, where built.
for bench in build-bench/bench/kolvex_codec_bench build-bench/bench/kolvex_join_bench; do
  [ -x "$bench" ] || continue
  echo "Running $(basename "$bench") ..." >&2
  echo
  echo "| $(basename "$bench") | median real time | counters |"
  echo "|---|---:|---|"
  KOLVEX_BENCH_DIR=$work "$bench" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_color=false 2>/dev/null |
    awk '$1 ~ /_median$/ {
      name = $1; sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
      counters = ""; for (i = 7; i <= NF; i++) counters = counters " " $i
      printf "| %s | %s %s |%s |\n", name, $2, $3, counters }'
done
