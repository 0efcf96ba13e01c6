#!/usr/bin/env bash
# The compiler under stress, with the real binary:
#  - two compilers in one directory at once, 200 times (different sources,
#    different data files): both data files are always complete and right;
#  - 300 runs killed at random moments with TERM, INT or HUP: no scratch or
#    temporary file is ever left, the process ends through the signal (status
#    128 + n), and the data file is the old one or, when the kill came after
#    the rename, the complete new one.
# Arguments: the build directory and the source directory. PAIRS and KILLS in
# the environment change the counts.
set -u
set -m  # background runs keep INT, as a command started from a terminal does

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
dreskal="$build/dreskal"
pairs=${PAIRS:-200}
kills=${KILLS:-300}
[ -x "$dreskal" ] || { echo "FAIL: $dreskal has not been built"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/compiler_stress.XXXXXX")
# Only this shell removes it: a signal that reaches a subshell just forked,
# before it has dropped the traps it copied, runs this EXIT trap there too.
trap '[ "$BASHPID" = "$$" ] && rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Two sources and the data file each gives when compiled alone.
"$source_dir/bench/largest_menu.sh" >"$work/A.TXT"
cp "$source_dir/examples/TALVERN.TXT" "$work/B.TXT"
mkdir "$work/alone"
for name in A B; do
  (cd "$work/alone" && cp "../$name.TXT" TALVERN.TXT && "$dreskal" >/dev/null && mv TALVERN.DAT "../$name.expected") ||
    { echo "FAIL: $name.TXT does not compile"; exit 1; }
done
rm -rf "$work/alone"

# Names a run must never leave behind.
leftovers() {  # directory
  find "$1" -maxdepth 1 \( -name 'TALVERN.$$$' -o -name '.dreskal-*' \) -printf '%f '
}

# ---- Two compilers at once ------------------------------------------------
dir="$work/pairs"
mkdir "$dir"
cp "$work/A.TXT" "$work/B.TXT" "$dir/"
bad=0
for ((i = 0; i < pairs; i++)); do
  (cd "$dir" && exec "$dreskal" A.TXT -O A.DAT >a.out) &
  a=$!
  (cd "$dir" && exec "$dreskal" B.TXT -O B.DAT >b.out) &
  b=$!
  wait "$a"; code_a=$?
  wait "$b"; code_b=$?
  if [ "$code_a" != 0 ] || [ "$code_b" != 0 ] || ! cmp -s "$dir/A.DAT" "$work/A.expected" ||
     ! cmp -s "$dir/B.DAT" "$work/B.expected" || ! grep -q 'Final file size' "$dir/a.out" ||
     ! grep -q 'Final file size' "$dir/b.out" || [ -n "$(leftovers "$dir")" ]; then
    bad=$((bad + 1))
    [ "$bad" -le 3 ] && fail "pair $i: exit $code_a/$code_b, leftovers: $(leftovers "$dir")"
  fi
done
[ "$bad" = 0 ] && echo "ok: $pairs pairs of runs in one directory, every data file complete and right" ||
  fail "$bad of $pairs pairs went wrong"

# ---- Kills at random moments ------------------------------------------------
dir="$work/kills"
mkdir "$dir"
cp "$work/A.TXT" "$dir/"
mkfifo "$work/never"
exec 4<>"$work/never"  # never readable: `read -t` on it is a sleep without a fork

# The delays spread over the time a whole run takes here.
start=$(date +%s%N)
for ((i = 0; i < 10; i++)); do (cd "$dir" && "$dreskal" A.TXT -O T.DAT >/dev/null); done
run_us=$((($(date +%s%N) - start) / 10000))
[ "$run_us" -gt 0 ] || run_us=1000
signals=(TERM INT HUP)
numbers=(15 2 1)
killed=0
finished=0
bad=0
# (The shell's notes on the ended jobs go to the discarded standard error.)
for ((i = 0; i < kills; i++)); do
  cp "$work/B.expected" "$dir/T.DAT"
  k=$((i % 3))
  (cd "$dir" && exec "$dreskal" A.TXT -O T.DAT >"$work/run.out") &
  pid=$!
  printf -v delay '%d.%06d' $((run_us * 3 / 2 / 1000000)) $(((RANDOM * 32768 + RANDOM) % (run_us * 3 / 2) % 1000000))
  read -r -t "$delay" -u 4
  kill -s "${signals[$k]}" "$pid" 2>/dev/null
  wait "$pid"
  code=$?
  left=$(leftovers "$dir")
  if [ "$code" = 0 ]; then
    finished=$((finished + 1))
    cmp -s "$dir/T.DAT" "$work/A.expected" || { bad=$((bad + 1)); fail "kill $i: finished with a wrong data file"; }
  elif [ "$code" = $((128 + ${numbers[$k]})) ]; then
    killed=$((killed + 1))
    cmp -s "$dir/T.DAT" "$work/B.expected" || cmp -s "$dir/T.DAT" "$work/A.expected" ||
      { bad=$((bad + 1)); fail "kill $i (${signals[$k]}): the data file is damaged"; }
  else
    bad=$((bad + 1))
    fail "kill $i (${signals[$k]}): exit status $code"
  fi
  if [ -n "$left" ]; then
    bad=$((bad + 1))
    [ "$bad" -le 3 ] && fail "kill $i (${signals[$k]}): left $left"
    rm -f "$dir"/.dreskal-* "$dir"/'TALVERN.$$$'
  fi
  # The first run that went wrong, in full: what the compiler said, the
  # directory and the room left on its file system.
  if [ "$bad" -gt 0 ] && [ -z "${shown:-}" ]; then
    shown=yes
    echo "-- the compiler's output in kill $i:"
    sed 's/^/   /' "$work/run.out"
    echo
    ls -la "$dir" | sed 's/^/   /'
    df -h "$dir" | sed 's/^/   /'
  fi
done 2>/dev/null
echo "runs of about $run_us us: $killed killed, $finished finished before the signal"
[ "$bad" = 0 ] && echo "ok: $kills kills left no scratch or temporary file and a sound data file" ||
  fail "$bad of $kills killed runs went wrong"
[ "$killed" -ge $((kills / 10)) ] || fail "only $killed of $kills signals came during a run"

[ "$failures" = 0 ] || exit 1
