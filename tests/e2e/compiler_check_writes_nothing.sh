#!/usr/bin/env bash
# dreskal --check in a directory where nothing can be written (the user
# "nobody", through setpriv, in a directory of root's): a build there fails
# at its scratch file, while --check gives the messages of a build in a
# writable directory, and exit code 2 for the counted error that the build
# (exit code 0) passes by. Also strace, when it is there: a --check
# run opens no file for writing at all.
# Arguments: the build directory and the source directory.
set -u
build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
[ -x "$build/dreskal" ] || { echo "FAIL: $build/dreskal has not been built"; exit 1; }
. "$(dirname "$0")/lib/users.bash"
require_other_user

work=$(mktemp -d "${TMPDIR:-/tmp}/compiler_check_writes_nothing.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir -m 0755 "$work/bin" "$work/locked" "$work/open"
cp "$build/dreskal" "$work/bin/"
dreskal="$work/bin/dreskal"
as_other() { setpriv --reuid=nobody --regid="$group" --clear-groups "$@"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A menu with a warning and a counted error, so that there is something to say.
{ cat "$source_dir/examples/TALVERN.TXT"; printf '"A title longer than twenty" "d" **\nx $1"q\n**\n'; } \
  >"$work/menu.txt"
cp "$work/menu.txt" "$work/locked/TALVERN.TXT"
cp "$work/menu.txt" "$work/open/TALVERN.TXT"
chmod 0777 "$work/open"

(cd "$work/open" && as_other "$dreskal" >"$work/normal.out" 2>&1)
normal=$?
rm -f "$work/open/TALVERN.DAT"
(cd "$work/locked" && as_other "$dreskal" >"$work/locked.out" 2>&1)
locked=$?
(cd "$work/locked" && as_other "$dreskal" --check >"$work/check.out" 2>&1)
checked=$?

if [ "$locked" = 1 ] && grep -q "Can't create temporary file" "$work/locked.out"; then
  pass "a build in the locked directory fails at its scratch file"
else
  fail "a build in the locked directory: exit $locked, $(cat "$work/locked.out")"
fi
if [ "$checked" = 2 ] && [ "$normal" = 0 ] && cmp -s "$work/check.out" "$work/normal.out"; then
  pass "--check where nothing can be written says what a build says"
else
  fail "--check: exit $checked (a build: $normal)"; diff "$work/normal.out" "$work/check.out"
fi
if [ "$(ls -A "$work/locked")" = TALVERN.TXT ]; then
  pass "nothing new in the locked directory"
else
  fail "the locked directory holds $(ls -A "$work/locked")"
fi

if command -v strace >/dev/null; then
  (cd "$work/open" && strace -f -e trace=open,openat,creat -o "$work/trace" "$dreskal" --check >/dev/null 2>&1)
  if grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TMPFILE|creat\(' "$work/trace" | grep -v '/dev/' | grep -q .; then
    fail "--check opened a file for writing: $(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TMPFILE|creat\(' "$work/trace")"
  else
    pass "--check opens no file for writing"
  fi
fi
[ "$failures" = 0 ]
