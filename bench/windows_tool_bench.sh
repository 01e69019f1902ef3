#!/usr/bin/env bash
# The users' tool on Windows (under Wine) against the Linux tool, on the
# largest file 7PLUS carries: 8,094,720 bytes in 255 parts of 512 lines.
# Each round decodes the 255 part files into a fresh directory with the
# Linux tool and with the .exe, one after the other; the order alternates
# and the median of the rounds is the figure. Wine's own start, measured on
# --version, is given beside it.
#   bench/windows_tool_bench.sh [ROUNDS]    (after scripts/test.sh and
#                                            scripts/build-windows.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
linux="$root/build/tools/kolvex7p/kolvex-7p"
exe="$root/build-windows/tools/kolvex7p/kolvex-7p.exe"
for program in "$linux" "$exe"; do
  [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
export WINEDEBUG=-all
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

head -c 8094720 /dev/urandom >"$work/big.bin"
(cd "$work" && "$linux" encode big.bin --part-lines 512 >/dev/null)
parts=("$work"/BIG.P*)
echo "${#parts[@]} parts of $(stat -c %s "$work/big.bin") bytes"
wine "$exe" --version >/dev/null  # the prefix, once

now() { date +%s%N; }
decode() {  # decode PROGRAM... : milliseconds for one decode of the parts
  local out="$work/out-$RANDOM$RANDOM"
  mkdir "$out"
  local start end
  start=$(now)
  (cd "$work" && "$@" decode BIG.P* -o "$out" >/dev/null)
  end=$(now)
  cmp -s "$work/big.bin" "$out/big.bin" || { echo "decode differs" >&2; exit 1; }
  rm -rf "$out"
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

: >"$work/linux.ms"; : >"$work/wine.ms"; : >"$work/start.ms"
for ((round = 1; round <= rounds; ++round)); do
  if ((round % 2)); then
    decode "$linux" >>"$work/linux.ms"
    decode wine "$exe" >>"$work/wine.ms"
  else
    decode wine "$exe" >>"$work/wine.ms"
    decode "$linux" >>"$work/linux.ms"
  fi
  start=$(now); wine "$exe" --version >/dev/null; end=$(now)
  echo $(((end - start) / 1000000)) >>"$work/start.ms"
done
echo "decode, median of $rounds rounds: Linux $(median <"$work/linux.ms") ms," \
  "Windows under Wine $(median <"$work/wine.ms") ms" \
  "(of which Wine's start, on --version, $(median <"$work/start.ms") ms)"
echo ".exe: $(stat -c %s "$exe") bytes"
