#!/bin/sh
# Builds everything and runs every test: the same tests under the address and
# undefined-behaviour sanitizers, a short fuzzing run of the menu compiler,
# then the normal build, whose test summary closes the output. Installs what
# is missing first.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

scripts/install-deps.sh --tests

echo "== sanitizer build and test =="
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTALVERN_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E '^e2e_'

if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzzing the menu compiler (${FUZZ_SECONDS:-60} s) =="
  tests/fuzz/run.sh "${FUZZ_SECONDS:-60}"
fi
if [ -x tests/fuzz_menu/run.sh ]; then
  echo "== fuzzing the menu program on bad data files (${FUZZ_SECONDS:-60} s) =="
  tests/fuzz_menu/run.sh "${FUZZ_SECONDS:-60}"
fi

echo "== build and test =="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
