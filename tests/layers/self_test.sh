#!/usr/bin/env bash
# Shows that check_layers.sh finds what it must: a tree in order passes, an
# include of a folder above fails, and so does a circle of folders, a circle
# of files, and an include of a folder inside a layer (a backend) from
# another layer by a file that is not its entry file.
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

# A backend inside the lowest layer: its own layer and the entry file named
# for it may include it, another file of a layer above may not, even one
# that the entry line names for another folder.
make_tree "$work/backend" <<'T'
low/a.h
low/a.cpp low/a.h low/back/b.h
low/back/b.h
low/other/o.h
mid/m.h low/a.h
high/main.cpp mid/m.h low/back/b.h low/a.h
high/c.cpp mid/m.h low/other/o.h
T
cp "$work/layers.txt" "$work/entry_layers.txt"
echo 'entry high/main.cpp low/back' >> "$work/entry_layers.txt"
echo 'entry high/c.cpp low/back' >> "$work/entry_layers.txt"
out="$(bash "$check" "$work/backend" "$work/entry_layers.txt")" && status_backend=0 || status_backend=1
if ((status_backend == 0)); then
  echo "FAIL: an include of a backend by a file that is not its entry file passed"; status=1
elif [[ "$out" != *"high/c.cpp includes low/other/o.h, from low/other inside low"* ]]; then
  echo "FAIL: the include of the backend was not named:"; echo "$out"; status=1
elif [[ "$out" == *"main.cpp"* || "$out" == *"low/a.cpp"* || "$out" == *circle* ]]; then
  echo "FAIL: the entry file or the backend's own layer was refused:"; echo "$out"; status=1
fi
# The same include from a middle layer's header (a menu header including a
# terminal header) without any entry line.
echo '#include "low/back/b.h"' >> "$work/backend/mid/m.h"
if out="$(bash "$check" "$work/backend" "$work/layers.txt")"; then
  echo "FAIL: a middle layer's include of a backend passed"; status=1
elif [[ "$out" != *"mid/m.h includes low/back/b.h, from low/back inside low"* ]]; then
  echo "FAIL: the middle layer's include of the backend was not named:"; echo "$out"; status=1
fi
# An entry line naming a file that is not there is a fault of the layers file.
printf 'low\nmid\nhigh\nentry high/gone.cpp low/back\n' > "$work/stale_layers.txt"
if out="$(bash "$check" "$work/good" "$work/stale_layers.txt")"; then
  echo "FAIL: an entry line naming no file passed"; status=1
fi

if out="$(bash "$check" "$work/good" /dev/null)"; then
  echo "FAIL: an empty layers file passed"; status=1
fi

((status == 0)) && echo "the layer check finds upward includes, backends included from above and circles of folders and files"
exit "$status"
