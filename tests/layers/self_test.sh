#!/usr/bin/env bash
# Shows that check_layers.sh finds what it must: a tree in order passes, an
# include of a folder above fails, and so does a circle of folders.
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make_tree() {  # make_tree DIR, then lines "file include..." on stdin
  local dir="$1" file includes
  mkdir -p "$dir"
  while read -r file includes; do
    mkdir -p "$dir/$(dirname "$file")"
    : > "$dir/$file"
    for i in $includes; do echo "#include \"$i\"" >> "$dir/$file"; done
  done
}

printf 'low\nmid\nhigh\n' > "$work/layers.txt"

make_tree "$work/good" <<'T'
low/a.h
mid/b.h low/a.h
mid/b.cpp mid/b.h low/a.h
high/c.cpp mid/b.h low/a.h other/x.h
T
make_tree "$work/upward" <<'T'
low/a.h
mid/b.h low/a.h
high/c.h mid/b.h
low/a.cpp  high/c.h
T
make_tree "$work/circle" <<'T'
low/a.h
mid/b.h low/a.h
high/c.h mid/b.h
T
# A circle: mid includes high, high includes mid (the order is kept apart
# from the circle by listing high before mid).
printf 'low\nhigh\nmid\n' > "$work/circle_layers.txt"
echo '#include "mid/b.h"' >> "$work/circle/high/c.h"
echo '#include "high/c.h"' >> "$work/circle/mid/b.h"

status=0
out="$(bash "$check" "$work/good" "$work/layers.txt")" || { echo "FAIL: a tree in order was refused:"; echo "$out"; status=1; }

if out="$(bash "$check" "$work/upward" "$work/layers.txt")"; then
  echo "FAIL: an include of a folder above passed"; status=1
elif [[ "$out" != *"low/a.cpp includes high/c.h, from high, which lies above low"* ]]; then
  echo "FAIL: the upward include was not named:"; echo "$out"; status=1
fi

if out="$(bash "$check" "$work/circle" "$work/circle_layers.txt")"; then
  echo "FAIL: a circle of folders passed"; status=1
elif [[ "$out" != *"in a circle"* ]]; then
  echo "FAIL: the circle was not reported:"; echo "$out"; status=1
fi

# A circle of files inside one folder: a.cpp includes b.h and b.cpp
# includes a.h, a header and its source file being one file.
make_tree "$work/file_circle" <<'T'
low/a.h
low/a.cpp low/a.h low/b.h
low/b.h
low/b.cpp low/b.h low/a.h
mid/m.h low/a.h
high/h.h mid/m.h
T
if out="$(bash "$check" "$work/file_circle" "$work/layers.txt")"; then
  echo "FAIL: a circle of files passed"; status=1
elif [[ "$out" != *"files include each other in a circle"*"low/a"* ]]; then
  echo "FAIL: the circle of files was not reported:"; echo "$out"; status=1
fi

if out="$(bash "$check" "$work/good" /dev/null)"; then
  echo "FAIL: an empty layers file passed"; status=1
fi

((status == 0)) && echo "the layer check finds upward includes and circles of folders and files"
exit "$status"
