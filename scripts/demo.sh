#!/usr/bin/env bash
# Builds Kolvex, Quendel, kolvexctl, kolvex-7p and bbsim (in build/, as
# scripts/test.sh does, without the tests) and runs the demo: server A at
# BBSA sends a file to server B at BBSB through damage, an error report and
# a correction. Exits 0 when B's file matches A's, bytes and time stamp.
# Arguments go to bbsim (--seed N, --keep).
# Missing Debian packages are installed when run as root; otherwise named.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh

# Ninja's "[3/120] Building CXX object codec/CMakeFiles/x.dir/y.cc.o" lines
# as "[3/120] compiling codec/y.cc": on a terminal in one line that is
# redrawn, else a line at every tenth of the way.
showProgress() {
  local line step total what shown=-1
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]] || continue
    step=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    what=${BASH_REMATCH[3]}
    if [[ $what =~ ^Building\ CXX\ object\ (.*)/CMakeFiles/[^/]*\.dir/(.*)\.o$ ]]; then
      what="compiling ${BASH_REMATCH[1]}/${BASH_REMATCH[2]}"
    elif [[ $what =~ ^Linking\ CXX\ (executable|static\ library)\ (.*)$ ]]; then
      what="linking ${BASH_REMATCH[2]}"
    fi
    if [ -t 1 ]; then
      printf '\r  [%s/%s] %s\033[K' "$step" "$total" "${what:0:60}"
    elif [ $((step * 10 / total)) -ne "$shown" ]; then
      shown=$((step * 10 / total))
      printf '  [%s/%s] %s\n' "$step" "$total" "$what"
    fi
  done
  if [ -t 1 ]; then printf '\r\033[K'; fi
}

echo "Building Kolvex, Quendel, kolvexctl, kolvex-7p and bbsim in build/" \
  "(a first build takes a minute or two; the log is build/demo-build.log) ..."
mkdir -p build
cmake -S . -B build -G Ninja >build/demo-build.log 2>&1 || {
  cat build/demo-build.log
  exit 1
}
if ! cmake --build build --parallel --target bbsim kolvex quendel kolvexctl \
    kolvex-7p 2>&1 | tee -a build/demo-build.log | showProgress; then
  echo "The build failed; its log, build/demo-build.log, ends:"
  tail -n 40 build/demo-build.log
  exit 1
fi
echo "Built. Running the demo, build/tools/bbsim/bbsim:"
echo
exec build/tools/bbsim/bbsim "$@"
