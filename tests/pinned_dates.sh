#!/bin/sh
# Runs the tests that read the clock (the ctest label "clock") one by one,
# and all the tests without a terminal (which must not depend on the host's
# date) in one run, on two dates that catch the date's forms out, without
# touching the machine's clock (faketime): 4 January 2027 at 9:05, a
# one-digit day, month and hour; and 31 December 2027 at 23:59:50, where the
# minute, the hour, the date and the year all turn over ten seconds into
# each test. Each test starts at the date anew, and the clock runs on from
# there for all the processes of the test alike (the terminal's server and
# wine's too); the monotonic clock is left alone. First a picture of a menu
# shows that the set clock reaches the menu program.
# Not faked: the times the kernel gives files, so a check that sets a file
# "an hour ago" with touch and writes another beside it has no place here.
# Usage: tests/pinned_dates.sh BUILD-DIRECTORY [ctest's selection, -L clock
# when none is given]
set -eu
build=$(cd "${1:?build directory}" && pwd)
shift
[ $# -gt 0 ] || set -- -L clock
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v faketime >/dev/null 2>&1; then
  echo "faketime is not installed (Debian: faketime); see scripts/install-deps.sh" >&2
  exit 1
fi
tests=$(ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ -z "$tests" ]; then
  echo "no test selected by ctest $*" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-dates.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "DATES"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
DATE_FORMAT = ":/dmy"
"Plain"
"Says hello."
** echo hello **
SOURCE
(cd "$work" && "$build/dreskal" TALVERN.TXT >dreskal.out 2>&1) || {
  cat "$work/dreskal.out"
  exit 1
}

failed=""
# Each date with the title row's start that the menu shows then: the hour
# with a leading blank, the minute in two digits, and the date's fields
# without leading zeros.
for pinned in '2027-01-04 09:05:00|║    9:05  4/1/27  ' '2027-12-31 23:59:50|║   23:59  31/12/27  '; do
  when=${pinned%%|*} row=${pinned#*|}
  echo "== the clock at $when =="
  (cd "$work" && faketime --exclude-monotonic "$when" "$build/talvern" --picture=picture.txt </dev/null) ||
    failed="$failed the-picture@$when"
  if sed -n 2p "$work/picture.txt" | grep -qF -- "$row"; then
    echo "ok: the menu shows the set clock: $(sed -n 2p "$work/picture.txt" | cut -c1-24)"
  else
    echo "FAIL: the set clock does not reach the menu: $(sed -n 2p "$work/picture.txt" 2>/dev/null)"
    failed="$failed the-picture@$when"
  fi
  # The tests on the in-memory machine, which has a clock of its own: none
  # of them may depend on the host's date.
  if faketime --exclude-monotonic "$when" \
    ctest --test-dir "$build" --output-on-failure -j "${JOBS:-4}" -E '^e2e_' >"$work/test.log" 2>&1; then
    echo "ok: the tests without a terminal: $(grep 'tests passed' "$work/test.log" | tail -n 1)"
  else
    echo "FAIL: the tests without a terminal at $when"
    sed -n '/The following tests FAILED/,$p' "$work/test.log"
    failed="$failed unit-tests@$when"
  fi
  for test in $tests; do
    if faketime --exclude-monotonic "$when" \
      ctest --test-dir "$build" --output-on-failure -R "^$test\$" >"$work/test.log" 2>&1; then
      echo "ok: $test"
    else
      echo "FAIL: $test at $when"
      sed -n '/^Test command:/,/^Errors while running/p' "$work/test.log" | tail -n 40
      failed="$failed $test@$when"
    fi
  done
done

if [ -n "$failed" ]; then
  echo "failed under a pinned date:$failed"
  exit 1
fi
echo "every test that reads the clock passed on both dates"
