#!/usr/bin/env bash
# Escape typed quickly before a letter, in a real terminal: over a slow link
# the two keys arrive in one read, here one write of the bytes ESC f. At a
# question the Escape gives the question up and the letter then moves the
# bar as a letter does, so that the next Enter runs the entry of that letter
# and not the command that asked.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check escape "$1" "$2" talvern dreskal

cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "ESCAPE TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
"Echo"
"Writes what you type."
**
echo asked $1"Text? "
**
"Files"
"Lists the files."
**
echo files
**
SOURCE
compile_menu_or_stop "$work"

run="$work/run"
mkdir -p "$run"
cp "$work/TALVERN.DAT" "$run/"
tmux_ new-session -d -s escape -x 80 -y 25 \
  "cd '$run' && env TERM=xterm-256color LANG=C.UTF-8 '$talvern' 2>err.txt; echo \$? >rc.txt; sleep 600" \; \
  set -s escape-time 0 >/dev/null
screen() { tmux_ capture-pane -p -J -t escape; }
if ! wait_for_pane escape -F "Main Menu" 10; then
  fail "the menu did not come up"
  screen
  exit 1
fi
tmux_ send-keys -t escape Enter
if ! wait_for_pane escape -F "Text?" 10; then
  fail "the question did not come up"
  screen
  exit 1
fi
sleep 0.3
# Escape and f as one write to the terminal.
tmux_ send-keys -t escape -H 1b 66
if wait_until 5 sh -c "! tmux -L '$socket' -f /dev/null capture-pane -p -t escape | grep -qF 'Text?'"; then
  pass "Escape before a letter gives the question up"
else
  fail "the question stays open after Escape and a letter in one read"
fi
sleep 0.3
tmux_ send-keys -t escape Enter
if wait_until 10 test -s "$run/rc.txt"; then
  [ "$(cat "$run/rc.txt")" = 0 ] || fail "exit code $(cat "$run/rc.txt")"
  if grep -q '^echo files' "$run/MENUSUB1.BAT" 2>/dev/null && ! grep -q 'asked' "$run/MENUSUB1.BAT"; then
    pass "the letter moved the bar to Files, which Enter ran"
  else
    fail "the batch file is not the one of Files:"
    od -c "$run/MENUSUB1.BAT" 2>/dev/null | head -n 10
  fi
else
  fail "the menu did not end on Enter"
  screen | tail -n 5
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "escape: all checks passed"
exit 0
