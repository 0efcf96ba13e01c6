#!/usr/bin/env bash
# Replays random pairs of screens through the terminal encoder into the
# test emulator for SECONDS seconds (default 60), on every terminal the
# encoder tests know: one run of FRAMES frames (default 2000) after another,
# each from its own seed, in the sanitizer build (build-sanitize/). Exits
# non-zero at the first screen the terminal would show differently; the
# failure names the seed and the frame, and
#   TALVERN_ENCODER_SEED=N TALVERN_ENCODER_FRAMES=M \
#     build-sanitize/tests/terminal_tests --gtest_filter='EncoderProperty.*'
# replays it.
set -euo pipefail
seconds="${1:-60}"
frames="${FRAMES:-2000}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build-sanitize"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVERN_SANITIZE=ON \
  -DTALVERN_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target terminal_tests

seed="${SEED:-$(date +%s)}"
end=$((SECONDS + seconds))
runs=0
while [ "$SECONDS" -lt "$end" ]; do
  echo "seed $seed, $frames frames"
  TALVERN_ENCODER_SEED="$seed" TALVERN_ENCODER_FRAMES="$frames" \
    "$build/tests/terminal_tests" --gtest_filter='EncoderProperty.*' --gtest_brief=1
  runs=$((runs + 1))
  seed=$((seed + 1))
done
echo "$runs runs of $frames frames on every test terminal: every screen as the cell buffer"
