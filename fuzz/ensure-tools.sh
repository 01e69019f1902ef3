#!/usr/bin/env bash
# Makes sure clang++ can build libFuzzer programs with ASan and UBSan:
# installs Debian's clang and its sanitizer and fuzzer runtime when run as
# root and they are missing. Exit 0 when they work, 3 when they cannot be
# had here (the caller then skips fuzzing and says so).
set -euo pipefail

works() {
  command -v clang++ >/dev/null || return 1
  local dir
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
    >"$dir/probe.cc"
  local built=1
  if clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cc" \
      -o "$dir/probe" >/dev/null 2>&1; then
    built=0
  fi
  rm -rf "$dir"
  return $built
}

works && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing clang and its fuzzer runtime"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq clang libclang-rt-dev >/dev/null || true
  works && exit 0
fi
echo "clang++ with the libFuzzer runtime is not to be had here" >&2
exit 3
