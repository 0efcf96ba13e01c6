#!/usr/bin/env bash
# Fuzzes whole menu program runs on bad data files and key scripts for
# SECONDS seconds (default 60) in a clang build with address and
# undefined-behaviour sanitizers (build-fuzz/, shared with the compiler's fuzzer).
# Exits non-zero when the fuzzer finds a crash or a broken invariant.
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTALVERN_FUZZ=ON -DTALVERN_SANITIZE=ON >/dev/null
cmake --build "$build" -j4 --target talvern_fuzz

corpus="$build/talvern_corpus"
mkdir -p "$corpus"
cp -n "$here"/seeds/* "$corpus"/ 2>/dev/null || true

cd "$build"
exec ./tests/fuzz_menu/talvern_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=12288 -dict="$here/talvern.dict" "$corpus"
