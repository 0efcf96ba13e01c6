#!/bin/sh
# Builds both programs, compiles the bundled example menu and starts the
# menu cycle on it. Installs what is missing first.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target talvern dreskal >/dev/null

menu_dir=build/example-menu
mkdir -p "$menu_dir"
cp examples/TALVERN.TXT "$menu_dir/TALVERN.TXT"
(cd "$menu_dir" && ../dreskal TALVERN.TXT)
exec build/talvern-run --menu-dir "$menu_dir" "$@"
