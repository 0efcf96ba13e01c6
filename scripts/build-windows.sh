#!/bin/sh
# Cross-builds the Windows console programs (talvern.exe, dreskal.exe) and
# their tests with mingw-w64, into build-windows/ (or the directory given).
# Usage: scripts/build-windows.sh [build directory] [--test]
#   --test  also runs the tests of the cross build under wine
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
run_tests=no
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=yes ;;
    *) build=$arg ;;
  esac
done

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 &&
  ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
  echo "mingw-w64 is not installed (Debian: g++-mingw-w64-x86-64-posix); see scripts/install-deps.sh" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j8
echo "Built: $build/talvern.exe $build/dreskal.exe"
if [ "$run_tests" = yes ]; then
  ctest --test-dir "$build" --output-on-failure
fi
