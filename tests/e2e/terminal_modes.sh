#!/usr/bin/env bash
# The menu program and the terminal around it (tmux): stopped from outside
# and continued, stopped with SIGTSTP and brought back, a terminal that
# cannot place the cursor, a terminal made too small while the menu runs,
# and blanks that reach the last column in the title colour.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check modes "$1" "$2" talvern dreskal

# TITLE brown on blue; the version text ends in blanks that reach the
# right border of the title row and beyond.
cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move the bar, RETURN chooses, ESC leaves."
THE_TITLE = "MODES TEST MENU"
VERSION = "%%%%%%    "
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
BORDER     (15, 4)
TITLE      (14, 1)
M1-TITLE   (15, 2)
M1-TEXT    (0, 2)
HIGHLIGHT  (14, 5)
BACKGROUND (7, 1)
HELP       (14, 1)
"First entry"
"The first entry's description."
**
echo first
**
"Second entry"
"The second entry's description."
**
echo second
**
SOURCE
compile_menu_or_stop "$work"

screen() { tmux_ capture-pane -p -t "$1"; }
screen_colours() { tmux_ capture-pane -p -e -t "$1"; }
line() { screen "$1" | sed -n "${2}p"; }
flag() { tmux_ display -p -t "$1" "#{$2}"; }
top_line="╔$(printf '═%.0s' $(seq 1 78))╗"
# The row of an entry holds the highlight's colours (yellow on magenta).
highlighted() {  # session row
  screen_colours "$1" | sed -n "${2}p" | grep -qE $'\e\\[(93;45|93m\e\\[45)m'
}

# The menu started from an interactive shell (job control as a user has
# it), its process number in $work/NAME.pid and its exit code on the pane.
start_in_shell() {  # name [TERM]
  local name=$1 term=${2:-xterm-256color}
  tmux_ new-session -d -s "$name" -x 80 -y 25 \
    "cd '$work' && env TERM=$term LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i" \; set -s escape-time 0 >/dev/null
  tmux_ set-option -t "$name" status off >/dev/null
  sleep 0.3
  tmux_ send-keys -t "$name" "sh -c 'echo \$\$ >$name.pid; exec \"$talvern\" 2>$name.err'; echo \"EXIT=\$?\"" Enter
}
menu_up() { [ "$(line "$1" 1)" = "$top_line" ] && screen "$1" | grep -q 'Second entry'; }

# ---- 1. Stopped from outside, then continued: mode and screen come back -----
start_in_shell cont
if wait_until 10 menu_up cont; then
  sleep 0.5
  pid=$(cat "$work/cont.pid")
  kill -STOP "$pid"
  wait_for_pane cont -E 'Stopped' 5 || fail "the shell did not see the menu stop"
  # (The rest of the command line was given up when the job stopped; fg
  # reports the exit code instead.)
  tmux_ send-keys -t cont 'fg; echo "FG=$?"' Enter
  if wait_until 5 menu_up cont && ! screen cont | grep -q 'Stopped'; then
    pass "continued: the screen is drawn again"
  else
    fail "continued: the screen was not drawn again"; screen cont
  fi
  [ "$(flag cont alternate_on)" = 1 ] && pass "continued: full-screen mode" || fail "continued: not full screen"
  tmux_ send-keys -t cont Down
  sleep 0.5
  if highlighted cont 8 && ! screen cont | grep -qF '^['; then
    pass "continued: the keys work again (no echo, no line editing)"
  else
    fail "continued: Down did not move the bar"; screen cont
  fi
  tmux_ send-keys -t cont Escape
  wait_for_pane cont -E '^FG=1$' 5 && pass "continued: Escape gives 1" || fail "continued: no exit code 1"
  check_terminal_given_back cont
else
  fail "the menu did not come up for the continue check"; screen cont
fi

# ---- 2. SIGTSTP: the terminal given back while stopped, the menu after fg ------
start_in_shell tstp
if wait_until 10 menu_up tstp; then
  sleep 0.5
  kill -TSTP "$(cat "$work/tstp.pid")"
  wait_for_pane tstp -E 'Stopped' 5 || fail "the shell did not see the menu stop on SIGTSTP"
  [ "$(flag tstp alternate_on)" = 0 ] && pass "stopped: the normal screen" || fail "stopped: still full screen"
  [ "$(flag tstp cursor_flag)" = 1 ] && pass "stopped: the cursor shown" || fail "stopped: the cursor hidden"
  tmux_ send-keys -t tstp 'fg; echo "FG=$?"' Enter
  if wait_until 5 menu_up tstp; then
    pass "after fg: the menu is back"
  else
    fail "after fg: the menu did not come back"; screen tstp
  fi
  tmux_ send-keys -t tstp Down
  sleep 0.5
  highlighted tstp 8 && pass "after fg: the keys work" || fail "after fg: Down did not move the bar"
  tmux_ send-keys -t tstp Escape
  wait_for_pane tstp -E '^FG=1$' 5 && pass "after fg: Escape gives 1" || fail "after fg: no exit code 1"
  check_terminal_given_back tstp
else
  fail "the menu did not come up for the SIGTSTP check"; screen tstp
fi

# ---- 3. A terminal that cannot place the cursor, lines refused: refused ---------
tmux_ new-session -d -s dumb -x 80 -y 25 \
  "cd '$work' && stty -a >dumb.before; TERM=dumb TALVERN_LINES=0 LANG=C.UTF-8 '$talvern' 2>dumb.err; echo \$? >dumb.rc; stty -a >dumb.after; sleep 600"
if wait_until 10 test -s "$work/dumb.rc"; then
  [ "$(cat "$work/dumb.rc")" = 1 ] && pass "TERM=dumb: exit code 1" || fail "TERM=dumb: exit code $(cat "$work/dumb.rc")"
  grep -q 'cannot use this terminal (TERM=dumb): it cannot place the cursor' "$work/dumb.err" \
    && pass "TERM=dumb: the message says why" || fail "TERM=dumb: message '$(cat "$work/dumb.err")'"
  screen dumb | grep -q '[═║]\|MODES' && fail "TERM=dumb: something was drawn" || pass "TERM=dumb: nothing drawn"
  wait_until 5 test -s "$work/dumb.after"
  diff "$work/dumb.before" "$work/dumb.after" >/dev/null && pass "TERM=dumb: settings as before" \
    || fail "TERM=dumb: settings changed"
else
  fail "TERM=dumb: the menu did not end"; screen dumb
fi

# ---- 4. Too small while running: a notice, keys kept, all drawn again --------------
start_in_shell small
if wait_until 10 menu_up small; then
  sleep 0.5
  tmux_ resize-window -t small -x 60 -y 20 >/dev/null 2>&1
  if wait_for_pane small -F 'The menu needs a terminal of at least 80 columns' 5; then
    pass "too small: the notice stands"
  else
    fail "too small: no notice"; screen small
  fi
  [ "$(screen small | grep -c .)" -le 1 ] && pass "too small: the notice is one line" \
    || fail "too small: more than the notice on the screen"
  tmux_ send-keys -t small Down
  sleep 0.5
  tmux_ resize-window -t small -x 80 -y 25 >/dev/null 2>&1
  if wait_until 5 menu_up small; then
    pass "large enough again: drawn again"
  else
    fail "large enough again: not drawn"; screen small
  fi
  sleep 0.5
  highlighted small 8 && pass "large enough again: the key typed meanwhile moved the bar" \
    || fail "the key typed while too small was lost"
  bottom=$(line small 24)
  [ "${bottom:0:1}" = "╚" ] && pass "large enough again: the bottom line" \
    || fail "large enough again: bottom line '$bottom'"
  tmux_ send-keys -t small Escape
  wait_for_pane small -E '^EXIT=1$' 5 && pass "too small: Escape gives 1 afterwards" || fail "too small: no exit code 1"
else
  fail "the menu did not come up for the size check"; screen small
fi

# ---- 5. Blanks that run to the last column keep the title colour ----------------------
start_in_shell version
if wait_until 10 menu_up version; then
  sleep 0.5
  # The version text runs over the right border and ends in four blanks
  # in the title colour. tmux leaves out blanks at a row's end only where
  # they have the default colours, so the four must be there.
  row=$(tmux_ capture-pane -p -e -N -t version | sed -n 2p)
  if [[ "$row" =~ [0-9]\ {4}$ ]]; then
    pass "title row: blanks to the last column keep the background"
  else
    fail "title row: the blanks at its end lost the background: $(printf '%q' "${row: -40}")"
  fi
  tmux_ send-keys -t version Escape
  wait_for_pane version -E '^EXIT=1$' 5 || fail "version: no exit code 1"
else
  fail "the menu did not come up for the title row check"; screen version
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all terminal mode checks passed"
