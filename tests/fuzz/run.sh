#!/usr/bin/env bash
# Fuzzes whole compiler runs for SECONDS seconds (default 60) in a clang build
# with address and undefined-behaviour sanitizers (build-fuzz/, shared with the
# menu program's fuzzer).
# Exits non-zero when the fuzzer finds a crash or a broken invariant.
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTALVERN_FUZZ=ON -DTALVERN_SANITIZE=ON >/dev/null
cmake --build "$build" -j4 --target dreskal_fuzz

corpus="$build/dreskal_corpus"
mkdir -p "$corpus"
cp -n "$here"/seeds/* "$corpus"/ 2>/dev/null || true
if [ -f "$root/examples/TALVERN.TXT" ]; then cp -n "$root/examples/TALVERN.TXT" "$corpus/example.txt" || true; fi

cd "$build"
exec ./tests/fuzz/dreskal_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 "$corpus"
