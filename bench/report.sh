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
#   bench/report.sh [runs]       (default 7; medians are shown)
#
# Builds its own Release tree in build-bench/ and its worlds in a temporary
# directory, and runs only the real kolvex binary: the spool file it writes
# is cut into part messages, which a second server takes in as uploads.
# Each round runs every command once, so that a change of load on the
# machine falls on all of them alike. Peak memory is GNU time's %M
# (apt-get install time).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
runs=${1:-7}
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

# The world's paths hold no '.' (kolvex refuses one in its settings) and no
# blank.
work=$(mktemp -d /tmp/kolvexreportXXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "report: $*" >&2; exit 1; }

# A server in directory $1 with own BBS $2 and part size $3.
makeServer() {
  mkdir -p "$1/files" "$1/store" "$1/spool" "$1/msg"
  printf '0\n%s\n4092\n%s/spool/MAIL.IMP\n%s/files/\n%s\n%s/store/\n255\nSYSOP\n' \
    "$3" "$1" "$1" "$2" "$1" >"$1/kolvex.cfg"
}
bigBytes=$((255 * 512 * 62))
midBytes=$((1024 * 1024))
# Server A sends; 40000 gives a short request parts of 31744 bytes, 512
# lines.
makeServer "$work/a" BBSA 40000
head -c "$bigBytes" /dev/urandom >"$work/a/files/BIG.BIN"
head -c "$midBytes" /dev/urandom >"$work/a/files/MID.BIN"
for file in BIG.BIN MID.BIN; do
  printf 'SP KOLVEX @ BBSA < USER1\n%s\n\n' "$file" >"$work/a/msg/$file.MSG"
done
base64 "$work/a/files/BIG.BIN" >"$work/big.b64"

# The spool file of A's answer to the request for $1.
sendFile() {
  rm -f "$work/a/spool/MAIL.IMP"
  (cd "$work/a" && "$kolvex" "msg/$1.MSG")
  cp "$work/a/spool/MAIL.IMP" "$work/$1.imp"
}
sendFile BIG.BIN
sendFile MID.BIN
parts=$(grep -c '^ go_7+\. ' "$work/BIG.BIN.imp" || true)
[ "$parts" -eq 255 ] || fail "kolvex sent $parts parts, not 255"

# Cuts spool file $1 into upload messages $2/UP001.MSG ... for a server
# at BBSB; with $3 = damage, every data line gets one character changed, at
# a place that moves along the line from one line to the next.
cutIntoUploads() {
  mkdir -p "$2"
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

# A receiving server in $work/$1 for the uploads of spool file $2 (damaged
# when $3 = damage): every part but the last is stored once, and a copy of
# the storage directory is kept, so that each timed run of the last part
# starts from the same 254 (or 33) stored parts.
makeReceiver() {
  local server=$work/$1 upload last
  makeServer "$server" BBSB 9424
  cutIntoUploads "$2" "$server/msg" "${3:-}"
  last=$(ls "$server"/msg/UP*.MSG | tail -n 1)
  for upload in "$server"/msg/UP*.MSG; do
    [ "$upload" = "$last" ] && break
    (cd "$server" && "$kolvex" "$upload" >/dev/null)
  done
  cp -a "$server/store" "$server/ready"
  ln -s "$last" "$server/last.msg"
}
makeReceiver join "$work/BIG.BIN.imp"
makeReceiver damaged "$work/BIG.BIN.imp" damage
makeReceiver joinMid "$work/MID.BIN.imp"
cat "$work"/join/msg/UP*.MSG >"$work/parts.txt"

# Preparations, untimed: the state each timed run starts from.
resetSpool() { rm -f "$work/$1/spool/MAIL.IMP"; }
resetReceiver() {
  rm -rf "$work/$1/store" "$work/$1/files" "$work/$1/spool"
  cp -a "$work/$1/ready" "$work/$1/store"
  mkdir -p "$work/$1/files" "$work/$1/spool"
}
nothing() { :; }

# One run: `$1 $2` prepares, then the rest runs in directory $3 with its
# output to $4, under GNU time. Prints "nanoseconds kilobytes".
timedRun() {
  local start end kilobytes=0
  "$1" "$2"
  local dir=$3 out=$4
  shift 4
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

# The measured commands, one function each.
run_encode() { timedRun resetSpool a "$work/a" /dev/null "$kolvex" msg/BIG.BIN.MSG; }
run_encodeMid() { timedRun resetSpool a "$work/a" /dev/null "$kolvex" msg/MID.BIN.MSG; }
run_base64() { timedRun nothing - "$work" "$work/out.b64" base64 "$work/a/files/BIG.BIN"; }
run_catBin() { timedRun nothing - "$work" "$work/out.bin" cat "$work/a/files/BIG.BIN"; }
run_join() { timedRun resetReceiver join "$work/join" /dev/null "$kolvex" last.msg; }
run_damaged() { timedRun resetReceiver damaged "$work/damaged" /dev/null "$kolvex" last.msg; }
run_joinMid() { timedRun resetReceiver joinMid "$work/joinMid" /dev/null "$kolvex" last.msg; }
run_base64d() { timedRun nothing - "$work" "$work/out.bin" base64 -d "$work/big.b64"; }
run_catText() { timedRun nothing - "$work" "$work/out.txt" cat "$work/parts.txt"; }
commands=(encode base64 catBin encodeMid join damaged joinMid base64d catText)

echo "Measuring, $runs rounds ..." >&2
for name in "${commands[@]}"; do "run_$name" >/dev/null; done # warm-up
for ((round = 0; round < runs; round++)); do
  for name in "${commands[@]}"; do "run_$name" >>"$work/runs_$name"; done
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for name in "${commands[@]}"; do
  printf -v "time_$name" '%s' "$(cut -d' ' -f1 "$work/runs_$name" | median | awk '{ printf "%.1f", $1 / 1e6 }')"
  printf -v "memory_$name" '%s' "$(cut -d' ' -f2 "$work/runs_$name" | median | awk '{ printf "%.1f", $1 / 1024 }')"
done

# The joins must give back the file sent; a damaged line can be taken
# wrong where the line's checks cannot see its damage, so those are counted.
wrongLines() {
  [ -f "$work/$1/files/$2" ] || fail "$1: no $2 was joined"
  [ ! -e "$work/$1/spool/MAIL.IMP" ] || fail "$1: the join answered: $(head -c 2000 "$work/$1/spool/MAIL.IMP")"
  { cmp -l "$work/$1/files/$2" "$work/a/files/${2^^}" || true; } |
    awk '{ print int(($1 - 1) / 62) }' | uniq | wc -l
}
[ "$(wrongLines join big.bin)" -eq 0 ] || fail "the join differs from the file sent"
[ "$(wrongLines joinMid mid.bin)" -eq 0 ] || fail "the join of 1 MB differs from the file sent"
wrongDamaged=$(wrongLines damaged big.bin)

# The table, in Markdown.
mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.0f", b / 1e6 / (t / 1e3) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '| %s | %s ms | %s MB/s | %s | %s MB |\n' "$1" "$2" "$(mbps "$bigBytes" "$2")" "$3" "$4"; }
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, ${cpu:-unknown CPU}; medians of $runs rounds; MB/s of the file's $bigBytes bytes."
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
echo "The damaged join gave back $((255 * 512 - wrongDamaged)) of its $((255 * 512)) damaged lines as sent;"
echo "$wrongDamaged were taken wrong: changes that the line checks cannot tell from the original."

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
