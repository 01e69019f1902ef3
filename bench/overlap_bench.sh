#!/usr/bin/env bash
# Throughput of kolvex when runs overlap: 100 runs started at once in one
# server directory, which the spool lock takes one at a time, against the
# same 100 runs one after another. Each run answers a request for a file of
# 200,000 bytes with 24 part messages.
#
#   bench/overlap_bench.sh [rounds]      (default 7; medians are shown)
#
# Builds its own Release tree in build-bench/ and its world in a temporary
# directory. Rounds are paired, and the order within a pair alternates, so
# that a change of load on the machine falls on both alike. After every
# batch the spool file must hold all 2,400 messages.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
rounds=${1:-7}
case $rounds in '' | *[!0-9]* | 0) echo "usage: bench/overlap_bench.sh [rounds]" >&2; exit 2 ;; esac
runs=100

echo "Building Release in build-bench/ ..." >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVEX_TESTS=OFF >/dev/null
cmake --build build-bench --target kolvex >/dev/null
kolvex=$PWD/build-bench/driver/kolvex
[ -x "$kolvex" ] || { echo "no kolvex in build-bench/driver" >&2; exit 1; }

# The world's paths hold no '.' (kolvex refuses one in its settings).
work=$(mktemp -d /tmp/kolvexoverlapXXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir files store spool msg
printf '0\n9424\n4092\nspool/MAIL.IMP\nfiles/\nSERVB\nstore/\n0\nSYSOP\n' >kolvex.cfg
head -c 200000 /dev/urandom >files/SAMPLE.BIN
for i in $(seq 1 $runs); do
  printf 'SP KOLVEX @ SERVB < USER%d\nSAMPLE.BIN @ BBSX\n\n' "$i" >"msg/M$i"
done
unset KOLVEX_LOG

now() { date +%s%N; }

# Checks that the batch wrote every message, then empties the spool.
check() {
  local messages
  messages=$(grep -c '^/EX$' spool/MAIL.IMP || true)
  if [ "$messages" != $((runs * 24)) ]; then
    echo "the $1 runs wrote $messages messages, not $((runs * 24))" >&2
    exit 1
  fi
  rm -f spool/MAIL.IMP
}

sequential() {
  local start i
  start=$(now)
  for i in $(seq 1 $runs); do "$kolvex" "msg/M$i" 2>/dev/null; done
  echo $(($(now) - start))
  check sequential
}

overlapping() {
  local start i
  start=$(now)
  for i in $(seq 1 $runs); do "$kolvex" "msg/M$i" 2>/dev/null & done
  wait
  echo $(($(now) - start))
  check overlapping
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: >seq.ns
: >par.ns
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    sequential >>seq.ns
    overlapping >>par.ns
  else
    overlapping >>par.ns
    sequential >>seq.ns
  fi
  echo "round $round of $rounds" >&2
done

seqNs=$(median <seq.ns)
parNs=$(median <par.ns)
awk -v s="$seqNs" -v p="$parNs" -v n=$runs -v r="$rounds" -v cpus="$(nproc)" 'BEGIN {
  printf "%d runs of kolvex, each a request for 200,000 bytes (24 parts); median of %d rounds, %d CPUs\n", n, r, cpus
  printf "%-34s %10s %12s\n", "", "seconds", "runs/s"
  printf "%-34s %10.3f %12.1f\n", "one after another", s / 1e9, n / (s / 1e9)
  printf "%-34s %10.3f %12.1f\n", "all started at once (locked)", p / 1e9, n / (p / 1e9)
  printf "overlapping / sequential throughput: %.2f\n", s / p
}'
