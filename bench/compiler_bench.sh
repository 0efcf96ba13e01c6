#!/usr/bin/env bash
# The compiler's fixed cost and its reading, and the menu's start-up:
#
#   bench/compiler_bench.sh DRESKAL [TALVERN] [RUNS]
#
#   version_ratio       `DRESKAL --version` against `/bin/true`: the median,
#                       over 5 rounds taken in turn, of the time of RUNS
#                       (default 200) runs of each
#   runtime_libraries   the C++ runtime libraries the program loads (ldd)
#   largest_syscalls    the system calls of a whole run on the largest menu
#                       (bench/largest_menu.sh), with an old data file there
#   largest_lseek       the lseek calls among them
#   large_source_ratio  a run on a 10 MB source (bench/large_source.sh)
#                       against a `dd` of the same file to /dev/null, in
#                       the median of 5 rounds of 5 runs of each
#   start_syscalls      (with TALVERN) the system calls of the menu program
#                       before it first waits for a key, on a pseudo
#                       terminal, with the example menu
#
# Needs strace for the counts and script(1) for the start-up; a figure that
# cannot be taken is shown as "-". Run it once with the binaries before a
# change and once with those after it.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 DRESKAL [TALVERN] [RUNS]" >&2; exit 2; }
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
dreskal=$(absolute "$1")
talvern=${2:+$(absolute "$2")}
runs=${3:-200}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# The nanoseconds of COUNT runs of a command, its output thrown away.
batch() {
  local count=$1 start
  shift
  start=$(now)
  for ((i = 0; i < count; i++)); do "$@" >/dev/null 2>&1 || true; done
  echo $(($(now) - start))
}
# The median of the ratios of 5 rounds: COUNT runs of A, then of B.
ratio() {
  local count=$1 a b
  shift
  local -a first=() second=()
  while [ "$1" != "--" ]; do first+=("$1"); shift; done
  shift
  second=("$@")
  for round in 1 2 3 4 5; do
    a=$(batch "$count" "${first[@]}")
    b=$(batch "$count" "${second[@]}")
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a / b }'
  done | sort -n | sed -n 3p
}

echo "binary: $dreskal"
echo "version_ratio: $(ratio "$runs" "$dreskal" --version -- /bin/true)"
runtime=$(ldd "$dreskal" 2>/dev/null | awk '/libstdc\+\+|libc\+\+/ { print $1 }' | tr '\n' ' ')
echo "runtime_libraries: ${runtime:-none}"

mkdir "$work/largest" "$work/large"
"$here/largest_menu.sh" >"$work/largest/TALVERN.TXT"
"$here/large_source.sh" 10 >"$work/large/TALVERN.TXT"
if command -v strace >/dev/null; then
  (cd "$work/largest" && "$dreskal" >/dev/null && strace -c -f -o "$work/count" "$dreskal" >/dev/null)
  # Columns of strace -c: % time, seconds, usecs/call, calls, [errors,] syscall.
  count() { awk -v name="$1" '$NF == name { print $4; found = 1 } END { if (!found) print 0 }' "$work/count"; }
  echo "largest_syscalls: $(count total)"
  echo "largest_lseek: $(count lseek)"
else
  echo "largest_syscalls: -"
  echo "largest_lseek: -"
fi
echo "large_source_bytes: $(stat -c %s "$work/large/TALVERN.TXT")"
echo "large_source_ratio: $(cd "$work/large" && ratio 5 "$dreskal" -- dd if=TALVERN.TXT of=/dev/null)"

if [ -n "$talvern" ]; then
  if command -v strace >/dev/null && command -v script >/dev/null; then
    mkdir "$work/menu"
    cp "$here/../examples/TALVERN.TXT" "$work/menu/"
    (cd "$work/menu" && "$dreskal" >/dev/null)
    # The menu waits for its first key in poll(2) on standard input; the
    # pseudo terminal's input ends at once, so the program ends soon after.
    (cd "$work/menu" && TERM=xterm-256color timeout 10 script -qec \
      "strace -o '$work/trace' '$talvern'" /dev/null </dev/null >/dev/null 2>&1) || true
    start=$(awk '/^(poll|ppoll|pselect6|select)\(\[\{fd=0/ { print NR - 1; found = 1; exit }
                 END { if (!found) print "-" }' "$work/trace" 2>/dev/null || echo -)
    echo "start_syscalls: $start"
  else
    echo "start_syscalls: -"
  fi
fi
