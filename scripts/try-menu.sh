#!/bin/sh
# Builds the programs and the launcher (nothing of the tests, which need no test tools
# here), and starts the menu cycle on the bundled example menu, which the
# launcher compiles first. Installs the build packages that are missing.
# JOBS sets the number of parallel compile jobs (default: all cores).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target talvern dreskal talvern-run >/dev/null

menu_dir=build/example-menu
mkdir -p "$menu_dir"
cp examples/TALVERN.TXT "$menu_dir/TALVERN.TXT"
exec build/talvern-run --menu-dir "$menu_dir" "$@"
