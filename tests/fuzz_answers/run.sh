#!/usr/bin/env bash
# Runs the generator of random command texts with answer slots for SECONDS
# seconds (default 60): one run of TEXTS texts (default 200) after another,
# each from its own seed, every text with its hostile answers typed into
# the menu with safe answers and the batch file run by every shell the
# tests know, in the sanitizer build (build-sanitize/). Each run prints the
# counts per shell (written, refused, injected, wrong text). Exits non-zero
# at the first run where an answer ran anything or reached the command
# otherwise than typed; the failure names the seed, and
#   TALVERN_ANSWER_GENERATOR_SEED=N TALVERN_ANSWER_GENERATOR_COUNT=M \
#     build-sanitize/tests/unit_tests --gtest_filter='AnswerGeneratorTest.*'
# replays it.
set -euo pipefail
seconds="${1:-60}"
texts="${TEXTS:-200}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build-sanitize}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVERN_SANITIZE=ON \
  -DTALVERN_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target unit_tests

seed="${SEED:-$(date +%s)}"
end=$((SECONDS + seconds))
runs=0
while [ "$SECONDS" -lt "$end" ]; do
  echo "seed $seed, $texts texts"
  TALVERN_ANSWER_GENERATOR_SEED="$seed" TALVERN_ANSWER_GENERATOR_COUNT="$texts" \
    "$build/tests/unit_tests" --gtest_filter='AnswerGeneratorTest.*' --gtest_brief=1
  runs=$((runs + 1))
  seed=$((seed + 1))
done
echo "answer generator: $runs runs of $texts texts, no answer ran anything"
