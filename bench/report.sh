#!/usr/bin/env bash
# Kolvex side by side with base64 and with the I/O floor of the same bytes,
# on each file system given (default: /tmp and /dev/shm):
#   - encode: the kolvex run that answers a request for a file of 255 parts
#     of 512 lines (8,094,720 bytes), beside `base64 FILE > OUT`;
#   - join: the kolvex run that stores part 255 and joins all 255, beside
#     `base64 -d FILE > OUT`: once with the 254 stored parts synced to disk,
#     as storeUpload leaves them, and once with them still in the page cache;
#   - the damaged join: one changed character in every data line;
#   - peak memory of encode and join, for that file and for one of 1 MB;
#   - the users' tool, kolvex-7p: its encode of the same file into 255 part
#     files beside the server's encode, and its decode of those 255 files
#     beside `base64 -d`, with their peak memory beside the inputs' size.
# Every OUT is a new file, as kolvex's spool and decoded files are.
#
#   bench/report.sh [-r ROUNDS] [-b BASELINE_KOLVEX] [DIRECTORY...]
#
# ROUNDS (default 21) rounds run every command once each, each round in a
# rotated order, so that a change of load falls on all alike; a figure is
# the median (and minimum) of its rounds, a ratio the median of the ratios
# of the same round. With -b, a second kolvex binary (a build of an older
# commit) runs in the same rounds, and its output must be byte for byte the
# same.
#
# The floors are kolvex_bench_tool's plain read and write calls of 1 MiB
# on the same bytes: for encode, the file read and the spool file's size
# written; for a join, the store of the last part (write, fsync, rename,
# directory fsync), every part read, the decoded size written, fsync,
# rename, directory fsync, and the 255 parts unlinked.
#
# Preparations are untimed: the state each run starts from is restored, and
# the file system is synced (syncfs), so that no run pays for the writes of
# the one before it; the parts of the unsynced join are copied in after it.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
repo=$PWD

usage() { echo "usage: bench/report.sh [-r ROUNDS] [-b BASELINE_KOLVEX] [DIRECTORY...]" >&2; exit 2; }
rounds=21
baseline=
while getopts r:b: option; do
  case $option in
    r) rounds=$OPTARG ;;
    b) baseline=$(realpath "$OPTARG") ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
case $rounds in '' | *[!0-9]* | 0) usage ;; esac
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no kolvex at $baseline" >&2; exit 1; }
directories=("$@")
[ ${#directories[@]} -gt 0 ] || directories=(/tmp /dev/shm)

echo "Building Release in build-bench/ ..." >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVEX_TESTS=OFF >/dev/null
cmake --build build-bench --parallel 6 >/dev/null
kolvex=$repo/build-bench/driver/kolvex
kolvex7p=$repo/build-bench/tools/kolvex7p/kolvex-7p
tool=$repo/build-bench/bench/kolvex_bench_tool
[ -x "$kolvex" ] && [ -x "$kolvex7p" ] && [ -x "$tool" ] ||
  { echo "build-bench/ lacks kolvex, kolvex-7p or kolvex_bench_tool" >&2; exit 1; }
gnuTime=/usr/bin/time
"$gnuTime" -f %M true >/dev/null 2>&1 || { echo "GNU time is needed (apt-get install time)" >&2; exit 1; }

fail() { echo "report: $*" >&2; exit 1; }
bigBytes=$((255 * 512 * 62))
midBytes=$((1024 * 1024))

# A server in directory $1 with own BBS $2 and part size $3. Paths hold no
# '.' (kolvex refuses one in its settings) and no blank.
makeServer() {
  mkdir -p "$1/files" "$1/store" "$1/spool" "$1/msg"
  printf '0\n%s\n4092\n%s/spool/MAIL.IMP\n%s/files/\n%s\n%s/store/\n255\nSYSOP\n' \
    "$3" "$1" "$1" "$2" "$1" >"$1/kolvex.cfg"
}

# Cuts spool file $1 into upload messages $2/UP001.MSG ... for a server at
# BBSB; with $3 = damage, every data line gets one character changed, at a
# place that moves along the line from one line to the next.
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

# A receiving server $work/$1 for the uploads of spool file $2 (damaged when
# $3 = damage): every part but the last is stored once, and the storage
# directory is kept in ready/, so that each timed run starts from the same
# stored parts.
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
  cp "$last" "$server/last.msg"
}

# Untimed preparations: the state a timed run starts from.
syncAll() { sync -f "$work"; }
freshOut() { rm -f "$work/out"; syncAll; }
freshSpool() { rm -f "$work/a/spool/MAIL.IMP" "$work/out"; syncAll; }
restoreStore() {
  rm -rf "$work/$1/store" "$work/$1/files" "$work/$1/spool" "$work/$1/7psave"
  mkdir -p "$work/$1/files" "$work/$1/spool"
}
syncedParts() { restoreStore "$1"; cp -a "$work/$1/ready" "$work/$1/store"; syncAll; }
unsyncedParts() { restoreStore "$1"; syncAll; cp -a "$work/$1/ready" "$work/$1/store"; }

# One timed run: "nanoseconds kilobytes". $1 is the preparation, $2 the
# directory to run in, $3 the standard output, the rest the command.
timed() {
  local prepare=$1 dir=$2 out=$3
  shift 3
  eval "$prepare"
  "$tool" time "$dir" "$out" "$@"
}

# The join's floor on receiver $1: the same files, read and written plainly.
joinFloor() {
  local server=$work/$1 parts
  parts=$(cd "$server/ready" && printf "$server/store/%s " *)
  # shellcheck disable=SC2086
  echo "$tool" join "$server/last.msg" "$server/store/BIG.PFF" "$server/files/kolvex" \
    "$bigBytes" "$server/files/big.bin" "$server/store/BIG.PFF" $parts
}

# The commands of one file system: name, then preparation, directory,
# output and command line.
defineCommands() {
  commands=()
  local kolvexes=(new) k bin
  [ -z "$baseline" ] || kolvexes+=(old)
  for k in "${kolvexes[@]}"; do
    bin=$kolvex
    [ "$k" = old ] && bin=$baseline
    eval "cmd_encode_$k=(freshSpool \"\$work/a\" /dev/null \"\$bin\" msg/BIG.MSG)"
    eval "cmd_joinSynced_$k=(\"syncedParts join\" \"\$work/join\" /dev/null \"\$bin\" last.msg)"
    eval "cmd_joinUnsynced_$k=(\"unsyncedParts join\" \"\$work/join\" /dev/null \"\$bin\" last.msg)"
    eval "cmd_damaged_$k=(\"unsyncedParts damaged\" \"\$work/damaged\" /dev/null \"\$bin\" last.msg)"
    commands+=("encode_$k" "joinSynced_$k" "joinUnsynced_$k" "damaged_$k")
  done
  cmd_base64=(freshOut "$work" "$work/out" base64 "$work/a/files/BIG.BIN")
  cmd_base64d=(freshOut "$work" "$work/out" base64 -d "$work/big.b64")
  cmd_encodeFloor=(freshSpool "$work" /dev/null "$tool" copy "$work/a/files/BIG.BIN"
    "$(stat -c %s "$work/BIG.imp")" "$work/out")
  read -r -a floor <<<"$(joinFloor join)"
  cmd_joinFloorSynced=("syncedParts join" "$work/join" /dev/null "${floor[@]}")
  cmd_joinFloorUnsynced=("unsyncedParts join" "$work/join" /dev/null "${floor[@]}")
  commands+=(base64 base64d encodeFloor joinFloorSynced joinFloorUnsynced)
  defineToolCommands
}

# --- The users' tool -------------------------------------------------------
# kolvex-7p in $work/user: BIG.BIN (the server's file, its time stamp kept)
# encoded into 255 part files in enc/, and those parts, kept in parts/,
# decoded into out/. Each run starts from an empty output directory.
freshToolParts() { rm -rf "$work/user/enc"; mkdir "$work/user/enc"; syncAll; }
freshToolOut() { rm -rf "$work/user/out"; mkdir "$work/user/out"; syncAll; }
makeToolWorld() {
  mkdir -p "$work/user/parts"
  cp -p "$work/a/files/BIG.BIN" "$work/user/BIG.BIN"
  (cd "$work/user" && "$kolvex7p" encode BIG.BIN --part-lines 512 -o parts -q)
  [ "$(ls "$work/user/parts" | wc -l)" -eq 255 ] || fail "kolvex-7p did not write 255 parts"
}
defineToolCommands() {
  cmd_toolEncode=(freshToolParts "$work/user" /dev/null "$kolvex7p" encode BIG.BIN --part-lines 512 -o enc -q)
  cmd_toolDecode=(freshToolOut "$work/user" /dev/null "$kolvex7p" decode parts -o out -q)
  commands+=(toolEncode toolDecode)
}
checkToolOutputs() {
  runCommand toolEncode >/dev/null
  diff -r "$work/user/enc" "$work/user/parts" >/dev/null || fail "kolvex-7p encode: the parts differ"
  runCommand toolDecode >/dev/null
  cmp -s "$work/user/out/big.bin" "$work/a/files/BIG.BIN" || fail "kolvex-7p decode: the file differs"
}
# Peak memory (MB) of a kolvex-7p run after preparation $1.
toolPeakMemory() {
  local prepare=$1
  shift
  peakOf "$prepare" "$work/user" "$kolvex7p" "$@"
}
toolReport() {
  local inputs
  echo
  echo "| kolvex-7p | median | minimum | ratio, median (of minima) | |"
  echo "|---|---:|---:|---:|---:|"
  row "kolvex-7p: encode into 255 part files" toolEncode encode_new "kolvex encode" base64 base64
  row "kolvex-7p: decode of the 255 part files" toolDecode base64d "base64 -d"
  inputs=$(du -cb "$work/user/parts" | tail -n 1 | cut -f1)
  echo
  echo "| peak memory of kolvex-7p | peak | inputs | peak - inputs |"
  echo "|---|---:|---:|---:|"
  local encodePeak decodePeak
  encodePeak=$(toolPeakMemory freshToolParts encode BIG.BIN --part-lines 512 -o enc -q)
  decodePeak=$(toolPeakMemory freshToolOut decode parts -o out -q)
  awk -v p="$encodePeak" -v i="$(stat -c %s "$work/user/BIG.BIN")" \
    'BEGIN { printf "| encode | %.1f MB | %.1f MB | %.1f MB |\n", p, i / 1048576, p - i / 1048576 }'
  awk -v p="$decodePeak" -v i="$inputs" \
    'BEGIN { printf "| decode | %.1f MB | %.1f MB | %.1f MB |\n", p, i / 1048576, p - i / 1048576 }'
}
# ---------------------------------------------------------------------------

runCommand() {
  local -n command="cmd_$1"
  timed "${command[@]}"
}

# The joins must give back the file sent; a damaged line can be taken wrong
# where the line's checks cannot see its damage, so those are counted.
wrongLines() {
  [ -f "$work/$1/files/big.bin" ] || fail "$1: no big.bin was joined"
  [ ! -e "$work/$1/spool/MAIL.IMP" ] || fail "$1: the join answered: $(head -c 2000 "$work/$1/spool/MAIL.IMP")"
  { cmp -l "$work/$1/files/big.bin" "$work/a/files/BIG.BIN" || true; } |
    awk '{ print int(($1 - 1) / 62) }' | uniq | wc -l
}

# Checks every kolvex's output once: the encode byte for byte the same as
# the one the worlds were made from, the joins the file sent.
checkOutputs() {
  local k
  for k in new ${baseline:+old}; do
    runCommand "encode_$k" >/dev/null
    cmp -s "$work/a/spool/MAIL.IMP" "$work/BIG.imp" || fail "encode_$k: the spool file differs"
    runCommand "joinSynced_$k" >/dev/null
    [ "$(wrongLines join)" -eq 0 ] || fail "joinSynced_$k: the join differs from the file sent"
    runCommand "damaged_$k" >/dev/null
    eval "wrong_$k=$(wrongLines damaged)"
  done
  [ -z "$baseline" ] || [ "$wrong_new" = "$wrong_old" ] ||
    fail "the damaged join takes $wrong_new lines wrong, the baseline $wrong_old"
}

# Peak memory (MB) of a command run in directory $2 after preparation $1,
# with GNU time: the most of 3 runs.
peakOf() {
  local prepare=$1 dir=$2 most=0 kb i
  shift 2
  for i in 1 2 3; do
    eval "$prepare"
    (cd "$dir" && "$gnuTime" -f %M -o "$work/memory" "$@" >/dev/null)
    kb=$(tail -n 1 "$work/memory")
    [ "$kb" -gt "$most" ] && most=$kb
  done
  awk -v k="$most" 'BEGIN { printf "%.1f", k / 1024 }'
}
# Peak memory (MB) of kolvex's run on message $3 in directory $2.
peakMemory() { peakOf "$1" "$2" "$kolvex" "$3"; }

# Statistics over the runs of command $1: median and minimum in ms.
stats() {
  cut -d' ' -f1 "$work/runs_$1" | sort -n |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                              printf "%.1f %.1f", m / 1e6, v[1] / 1e6 }'
}
# The median of the per-round ratios of $1 to $2, and the ratio of minima.
ratio() {
  paste -d' ' "$work/runs_$1" "$work/runs_$2" | awk '{ print $1 / $3 }' | sort -g |
    awk -v a="$(stats "$1" | cut -d' ' -f2)" -v b="$(stats "$2" | cut -d' ' -f2)" '
      { v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                           printf "%.2f (%.2f)", m, a / b }'
}
row() { # label command [vs-command vs-label]...
  local label=$1 name=$2 median minimum cells=""
  shift 2
  read -r median minimum <<<"$(stats "$name")"
  while [ $# -ge 2 ]; do
    cells+=" | $(ratio "$name" "$1") × $2"
    shift 2
  done
  echo "| $label | $median ms | $minimum ms$cells |"
}

report() {
  local fsType=$1 k label
  echo
  echo "### $fsType ($2), $rounds rounds"
  echo
  echo "| run | median | minimum | ratio, median (of minima) | ratio to the floor |"
  echo "|---|---:|---:|---:|---:|"
  for k in new ${baseline:+old}; do
    label=kolvex
    [ "$k" = old ] && label="kolvex (baseline)"
    row "$label: encode" "encode_$k" base64 base64 encodeFloor floor
    row "$label: join, parts synced" "joinSynced_$k" base64d "base64 -d" joinFloorSynced floor
    row "$label: join, parts unsynced" "joinUnsynced_$k" base64d "base64 -d" joinFloorUnsynced floor
    row "$label: join, a damaged character in every line (unsynced)" "damaged_$k" "joinUnsynced_$k" "clean join"
  done
  row "base64 (to a new file)" base64
  row "base64 -d (to a new file)" base64d
  row "floor of the encode" encodeFloor
  row "floor of the join, parts synced" joinFloorSynced
  row "floor of the join, parts unsynced" joinFloorUnsynced
  if [ -n "$baseline" ]; then
    echo
    echo "| before → after (median of the rounds' ratios) | |"
    echo "|---|---:|"
    for name in encode joinSynced joinUnsynced damaged; do
      echo "| $name | $(ratio "${name}_new" "${name}_old") |"
    done
  fi
  echo
  echo "| peak memory of kolvex | 1 MB file (34 parts) | 8 MB file (255 parts) |"
  echo "|---|---:|---:|"
  echo "| encode | $(peakMemory freshSpool "$work/a" msg/MID.MSG) MB | $(peakMemory freshSpool "$work/a" msg/BIG.MSG) MB |"
  echo "| join | $(peakMemory "unsyncedParts joinMid" "$work/joinMid" last.msg) MB | $(peakMemory "unsyncedParts join" "$work/join" last.msg) MB |"
  echo
  echo "The damaged join gave back $((255 * 512 - wrong_new)) of its $((255 * 512)) damaged lines as sent;"
  echo "$wrong_new were taken wrong: changes that the line checks cannot tell from the original."
  toolReport
}

measure() {
  local directory=$1 fsType
  # stat -f names ext4 "ext2/ext3" (one magic number); the mount table knows
  fsType=$( (findmnt -n -o FSTYPE -T "$directory" 2>/dev/null || true) | head -n 1)
  [ -n "$fsType" ] ||
    fsType=$(stat -f -c %T "$directory")
  work=$(mktemp -d "$directory/kolvexbenchXXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "Making the worlds in $work ($fsType) ..." >&2
  makeServer "$work/a" BBSA 40000
  head -c "$bigBytes" /dev/urandom >"$work/a/files/BIG.BIN"
  head -c "$midBytes" /dev/urandom >"$work/a/files/MID.BIN"
  printf 'SP KOLVEX @ BBSA < USER1\nBIG.BIN\n\n' >"$work/a/msg/BIG.MSG"
  printf 'SP KOLVEX @ BBSA < USER1\nMID.BIN\n\n' >"$work/a/msg/MID.MSG"
  base64 "$work/a/files/BIG.BIN" >"$work/big.b64"
  local file
  for file in BIG MID; do
    rm -f "$work/a/spool/MAIL.IMP"
    (cd "$work/a" && "$kolvex" "msg/$file.MSG")
    cp "$work/a/spool/MAIL.IMP" "$work/$file.imp"
  done
  [ "$(grep -c '^ go_7+\. ' "$work/BIG.imp")" -eq 255 ] || fail "kolvex did not send 255 parts"
  makeReceiver join "$work/BIG.imp"
  makeReceiver damaged "$work/BIG.imp" damage
  makeReceiver joinMid "$work/MID.imp"
  makeToolWorld
  defineCommands
  checkOutputs
  checkToolOutputs

  echo "Measuring on $fsType, $rounds rounds of ${#commands[@]} commands ..." >&2
  local round i count=${#commands[@]}
  rm -f "$work"/runs_*
  for ((round = 0; round < rounds; round++)); do
    for ((i = 0; i < count; i++)); do
      local name=${commands[(i + round) % count]}
      runCommand "$name" >>"$work/runs_$name"
    done
  done
  report "$fsType" "$directory"
  rm -rf "$work"
  trap - EXIT
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "Measured $(date -u '+%Y-%m-%d %H:%M') UTC on $(nproc) cores, ${cpu:-unknown CPU}, load $(cut -d' ' -f1-3 /proc/loadavg) at the start;"
echo "times from fork to exit; ratios are the median of the ratios within each round, with the ratio of the minima after them."
for directory in "${directories[@]}"; do measure "$directory"; done
echo
echo "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)."

# The in-process benchmark of the codec, where built (it needs Google
# Benchmark).
bench=build-bench/bench/kolvex_codec_bench
if [ -x "$bench" ]; then
  echo "Running $(basename "$bench") ..." >&2
  echo
  echo "| $(basename "$bench") | median real time | counters |"
  echo "|---|---:|---|"
  "$bench" --benchmark_repetitions=5 --benchmark_filter="^BM_(EncodeDecode|EncodeLine|DecodeLine|RepairLine)" \
    --benchmark_report_aggregates_only=true --benchmark_color=false 2>/dev/null |
    awk '$1 ~ /_median$/ {
      name = $1; sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
      counters = ""; for (i = 7; i <= NF; i++) counters = counters " " $i
      printf "| %s | %s %s |%s |\n", name, $2, $3, counters }'
fi
