#!/bin/sh
# Builds everything and runs every test: the same tests under the address and
# undefined-behaviour sanitizers, a short fuzzing run of the menu compiler and
# one of the menu program, the Windows cross build with its tests under wine,
# then the normal build with the tests that read the clock run again on two
# set dates (a one-digit day and month; just before the new year), and its
# whole test run, whose summary closes the output. Installs what is missing
# first. The tests are built only here (-DTALVERN_TESTS=ON); a
# plain build makes the programs alone.
# JOBS sets the number of parallel jobs (default: all cores).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/install-deps.sh --tests

echo "== sanitizer build and test =="
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTALVERN_SANITIZE=ON -DTALVERN_TESTS=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E '^e2e_'

# A fuzzing run keeps its long progress output in a log and shows its end;
# on a finding it shows more of it and the run fails.
fuzz() {
  script=$1 title=$2 log=$3
  [ -x "$script" ] || return 0
  echo "== fuzzing $title (${FUZZ_SECONDS:-60} s) =="
  mkdir -p "$(dirname "$log")"
  if "$script" "${FUZZ_SECONDS:-60}" >"$log" 2>&1; then
    tail -n 3 "$log"
  else
    tail -n 80 "$log"
    echo "fuzzing $title found a fault; the whole log is $log"
    exit 1
  fi
}
fuzz tests/fuzz/run.sh "the menu compiler" build-logs/fuzz-compiler.log
fuzz tests/fuzz_menu/run.sh "the menu program on bad data files" build-logs/fuzz-menu.log
fuzz tests/fuzz_encoder/run.sh "the terminal encoder on random screens" build-logs/fuzz-encoder.log

echo "== Windows cross build and its tests under wine =="
scripts/build-windows.sh build/windows --test

echo "== build and test =="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVERN_TESTS=ON
cmake --build build -j "$jobs"

echo "== the tests that read the clock, on set dates =="
JOBS=$jobs tests/pinned_dates.sh build

echo "== test =="
ctest --test-dir build --output-on-failure -j "$jobs"
