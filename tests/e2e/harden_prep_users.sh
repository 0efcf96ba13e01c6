#!/usr/bin/env bash
# Two users in one shared directory (mode 1777, made inside this test's own
# temporary directory): root is the user who builds, "nobody" (through
# setpriv) the other one, who plants files and links there first. Also the
# exit status 128 + n of a run ended by TERM, INT or HUP, seen from the shell.
# Arguments: the build directory and the source directory.
set -u
set -m  # background runs keep INT, as a command started from a terminal does

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
[ -x "$build/dreskal" ] || { echo "FAIL: $build/dreskal has not been built"; exit 1; }
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
  echo "needs root, setpriv and the user nobody: skipped"
  exit 77
fi
group=nogroup
getent group nogroup >/dev/null || group=$(id -g nobody)

work=$(mktemp -d "${TMPDIR:-/tmp}/harden_prep_users.XXXXXX")
trap '[ "$BASHPID" = "$$" ] && rm -rf "$work"' EXIT  # not in a subshell that a signal ends
chmod 0711 "$work"  # the other user may pass through to the shared directory
mkdir -m 0755 "$work/bin"
cp "$build/dreskal" "$work/bin/"
dreskal="$work/bin/dreskal"
shared="$work/shared"
mkdir "$shared"
chmod 1777 "$shared"
as_other() { setpriv --reuid=nobody --regid="$group" --clear-groups "$@"; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The data file of the example, built alone.
mkdir "$work/alone"
cp "$source_dir/examples/TALVERN.TXT" "$work/alone/"
(cd "$work/alone" && "$dreskal" >/dev/null) || { echo "FAIL: the example does not compile"; exit 1; }
expected="$work/alone/TALVERN.DAT"
cp "$source_dir/examples/TALVERN.TXT" "$shared/TALVERN.TXT"
in_shared() { (cd "$shared" && "$@" >"$work/out" 2>&1); }
output_ends() { [ "$(tail -c ${#1} "$work/out")" = "$1" ]; }

# ---- A planted TALVERN.$$$ -------------------------------------------------
as_other sh -c 'printf planted >"$1/TALVERN.\$\$\$"; chmod 666 "$1/TALVERN.\$\$\$"' sh "$shared"
in_shared "$dreskal"
code=$?
if [ "$code" = 0 ] && cmp -s "$shared/TALVERN.DAT" "$expected" && [ "$(cat "$shared/TALVERN.\$\$\$")" = planted ]; then
  pass "another user's TALVERN.\$\$\$ is neither used nor changed"
else
  fail "planted scratch file: exit $code, $(cat "$shared/TALVERN.\$\$\$" 2>/dev/null)"
fi
rm -f "$shared/TALVERN.\$\$\$" "$shared/TALVERN.DAT"

printf 'my own file' >"$work/own"
as_other ln -s "$work/own" "$shared/TALVERN.\$\$\$"
in_shared "$dreskal"
code=$?
if [ "$code" = 0 ] && [ "$(cat "$work/own")" = 'my own file' ] && [ -L "$shared/TALVERN.\$\$\$" ]; then
  pass "a TALVERN.\$\$\$ link of another user is not followed"
else
  fail "planted scratch link: exit $code, own file now $(head -c 40 "$work/own" | tr -d "\0")"
fi
rm -f "$shared/TALVERN.\$\$\$" "$shared/TALVERN.DAT"

# ---- A planted link as the data file -----------------------------------------
printf 'my old data' >"$work/mine.DAT"
as_other ln -s "$work/mine.DAT" "$shared/MENU.DAT"
in_shared "$dreskal" -O MENU.DAT
code=$?
message=$'\nData file MENU.DAT is another user\'s link in a shared directory\nMENU.DAT file unchanged.'
if [ "$code" = 1 ] && output_ends "$message" && [ "$(cat "$work/mine.DAT")" = 'my old data' ]; then
  pass "another user's link as the data file is refused"
else
  fail "planted data file link: exit $code, $(tail -c 120 "$work/out")"
fi
rm -f "$shared/MENU.DAT"

# The other user's own link, followed when that user builds.
as_other sh -c 'cd "$1" && printf old >theirs.DAT && ln -s theirs.DAT LINK.DAT' sh "$shared"
(cd "$shared" && as_other "$dreskal" -O LINK.DAT >"$work/out" 2>&1)
code=$?
if [ "$code" = 0 ] && [ -L "$shared/LINK.DAT" ] && cmp -s "$shared/theirs.DAT" "$expected" &&
   [ "$(stat -c %U "$shared/theirs.DAT")" = nobody ]; then
  pass "a user's own link in the shared directory is followed"
else
  fail "own link: exit $code, $(tail -c 120 "$work/out")"
fi
rm -f "$shared/LINK.DAT" "$shared/theirs.DAT"

# ---- Modes from another user's file ---------------------------------------------
as_other sh -c 'printf old >"$1/SETID.DAT" && chmod 6777 "$1/SETID.DAT"' sh "$shared"
(umask 022 && in_shared "$dreskal" -O SETID.DAT)
code=$?
mode=$(stat -c %a "$shared/SETID.DAT")
if [ "$code" = 0 ] && [ "$mode" = 644 ] && [ "$(stat -c %U "$shared/SETID.DAT")" = root ]; then
  pass "the new file takes no mode from another user's set-ID file"
else
  fail "mode from another user's file: exit $code, mode $mode"
fi
rm -f "$shared/SETID.DAT"

# ---- A FIFO planted as the data file ----------------------------------------------
as_other mkfifo "$shared/TALVERN.DAT"
in_shared "$dreskal"
code=$?
if [ "$code" = 1 ] && output_ends $'\nData file TALVERN.DAT is not a regular file\nTALVERN.DAT file unchanged.' &&
   [ -p "$shared/TALVERN.DAT" ]; then
  pass "a FIFO as the data file is refused and left"
else
  fail "planted FIFO: exit $code, $(tail -c 120 "$work/out")"
fi
rm -f "$shared/TALVERN.DAT"

# ---- The exit status of a killed run --------------------------------------------
mkdir "$work/signal"
for signal in TERM INT HUP; do
  rm -f "$work/signal/"*
  printf 'old' >"$work/signal/TALVERN.DAT"
  mkfifo "$work/signal/TALVERN.TXT"
  (cd "$work/signal" && exec "$dreskal" >/dev/null) &
  pid=$!
  exec 5>"$work/signal/TALVERN.TXT"  # returns once the compiler has opened its source
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  code=$?
  exec 5>&-
  expected_code=$((128 + $(kill -l "$signal")))
  left=$(ls -A "$work/signal" | tr '\n' ' ')
  if [ "$code" = "$expected_code" ] && [ "$left" = "TALVERN.DAT TALVERN.TXT " ] &&
     [ "$(cat "$work/signal/TALVERN.DAT")" = old ]; then
    pass "$signal: exit status $code, nothing left behind"
  else
    fail "$signal: exit status $code (wanted $expected_code), files: $left"
  fi
done

[ "$failures" = 0 ] || exit 1
