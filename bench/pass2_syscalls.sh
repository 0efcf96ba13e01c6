#!/usr/bin/env bash
# Counts the system calls of whole compiler runs on the largest legal menu
# (bench/largest_menu.sh) with `strace -c -f`: the total and the calls that
# pass 2 makes most (lseek, read, write), for each dreskal binary given; and,
# from a full `strace -f` trace, the calls of pass 2 alone: from the opening
# of the temporary data file `.dreskal-XXXXXX` to the end of the process.
#
#   bench/pass2_syscalls.sh DRESKAL [DRESKAL...]
#
# Each binary runs in a fresh directory of its own, with an old TALVERN.DAT
# present (a rebuild, the usual case); its data file is compared with that
# of the first binary. Needs strace.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 DRESKAL [DRESKAL...]" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/largest_menu.sh" >"$work/TALVERN.TXT"

printf '%-40s %7s %7s %7s %7s %7s %7s\n' binary total lseek read write pass2 size
first=""
n=0
for binary in "$@"; do
  case $binary in /*) ;; *) binary=$PWD/$binary ;; esac
  n=$((n + 1))
  dir="$work/run$n"
  mkdir "$dir"
  cp "$work/TALVERN.TXT" "$dir/"
  (cd "$dir" && "$binary" >/dev/null && "$binary" >/dev/null) || { echo "$binary failed" >&2; exit 1; }
  (cd "$dir" && strace -c -f -o "$dir/count" "$binary" >/dev/null)
  # Columns of strace -c: % time, seconds, usecs/call, calls, [errors,] syscall.
  count() { awk -v name="$1" '$NF == name { print $4; found = 1 } END { if (!found) print 0 }' "$dir/count"; }
  total=$(count total)
  (cd "$dir" && strace -f -o "$dir/trace" "$binary" >/dev/null)
  pass2=$(awk '/openat\(.*\.dreskal-/ { on = 1 } on && !/^[0-9]* *\+\+\+/ { c++ } END { print c + 0 }' "$dir/trace")
  printf '%-40s %7s %7s %7s %7s %7s %7s\n' "$binary" \
    "$total" "$(count lseek)" "$(count read)" "$(count write)" "$pass2" "$(stat -c %s "$dir/TALVERN.DAT")"
  if [ -z "$first" ]; then
    first="$dir/TALVERN.DAT"
  elif ! cmp -s "$first" "$dir/TALVERN.DAT"; then
    echo "the data files differ" >&2
    exit 1
  fi
done
