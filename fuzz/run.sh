#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++, ASan and UBSan in build-fuzz/
# and runs each for a bounded time.
#   fuzz/run.sh SECONDS [TARGET...]   every target (or those named), SECONDS each
#   FUZZ_NO_BUILD=1 fuzz/run.sh ...  runs the targets as built, so that
#                                   several runs can go at once
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what
# it finds in build-fuzz/corpus/<target>/; a crash leaves its input in
# build-fuzz/artifacts/<target>/ and makes the script fail. The worlds of
# the targets live in $TMPDIR, /dev/shm when it can be written.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(line_format line_repair section_crc request error_report config
           stored_parts correction quendel_config ctl_check ctl_storage
           tool_decode upload_record held_parts)
fi

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is missing (Debian: clang, libclang-rt-dev)" >&2
  exit 3
fi

build=build-fuzz
# FUZZ_NO_BUILD=1 runs what is built, for several runs of the script at once.
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DKOLVEX_FUZZ=ON -DKOLVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel --target "${targets[@]/#/fuzz_}"
fi

if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Inputs of the whole-run targets are messages and stored parts: give them
# room for a few parts.
max_len() {
  case "$1" in
    line_repair) echo 128 ;;
    line_format | section_crc | config | quendel_config | ctl_check) echo 4096 ;;
    *) echo 16384 ;;
  esac
}

failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  log=$build/fuzz-$target.log
  echo "== $target: ${seconds}s"
  if "$build/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
      -dict=fuzz/kolvex.dict -max_total_time="$seconds" \
      -max_len="$(max_len "$target")" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" |
      tr '\n' ' '
    grep -E '#[0-9]+.*(DONE|cov:)' "$log" | tail -1
  else
    failed+=("$target")
    echo "FAILED: $target (log $log)"
    grep -E 'ERROR|broken promise|runtime error|path leaves' "$log" | head -5
  fi
done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "every target ran ${seconds}s without a fault"
