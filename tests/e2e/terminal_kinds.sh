#!/usr/bin/env bash
# The menu under terminal descriptions other than xterm's (tmux): under
# tmux-256color and screen, whose descriptions name the old X10 mouse
# report, the menu asks for SGR reports (tmux takes them), a click moves
# the bar and a second click chooses; under vt100, which cannot hide the
# cursor, the cursor stands on the highlighted entry (in the main menu and
# in a submenu) rather than where the drawing stopped, while under
# xterm-256color it stays hidden. And two dead ends: the notice of a
# terminal too small fits its width, and an unknown TERM at a terminal
# suggests --lines.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check terminal_kinds "$1" "$2" talvern dreskal

cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move the bar."
THE_TITLE = "TERMINAL KINDS MENU"
VERSION = "%"
MENU_TITLE = "Main Menu"
"First entry"
"The first entry."
{
  "Inner one"
  "The inner one."
  **
  echo inner one
  **
  "Inner two"
  "The inner two."
  **
  echo inner two
  **
}
"Second entry"
"The second entry."
**
echo second
**
SOURCE
compile_menu_or_stop "$work"

screen() { tmux_ capture-pane -p -t "$1"; }
flag() { tmux_ display -p -t "$1" "#{$2}"; }
mouse_on() { [ "$(flag "$1" mouse_sgr_flag)$(flag "$1" mouse_standard_flag)" = 11 ]; }
mouse_off() { [ "$(flag "$1" mouse_any_flag)$(flag "$1" mouse_sgr_flag)" = 00 ]; }
click() {  # session row column (1-based)
  tmux_ send-keys -t "$1" -l $'\e'"[<0;$3;$2M"$'\e'"[<0;$3;$2m"
}
# The cursor: shown flag, column and row (0-based), as one word.
cursor() { echo "$(flag "$1" cursor_flag)$(flag "$1" cursor_x),$(flag "$1" cursor_y)"; }

start_menu() {  # name TERM
  tmux_ new-session -d -s "$1" -x 80 -y 25 \
    "cd '$work' && env TERM=$2 LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i" \; set -s escape-time 0 >/dev/null
  tmux_ set-option -t "$1" status off >/dev/null
  sleep 0.3
  tmux_ send-keys -t "$1" "'$talvern' 2>$1.err; echo \"EXIT=\$?\"" Enter
  wait_until 10 eval "screen $1 | grep -q 'Second entry'" || fail "$1: the menu did not come up"
  sleep 0.3
}

# ---- The mouse under tmux and screen ----------------------------------------------
for term in tmux-256color screen; do
  name=mouse_${term%%-*}
  start_menu "$name" "$term"
  mouse_on "$name" && pass "$term: SGR reports asked for" || fail "$term: no mouse reports asked for"
  rm -f "$work/MENUSUB1.BAT"
  click "$name" 8 10
  wait_until 5 eval "screen $name | grep -q 'The second entry'" && pass "$term: a click moves the bar" ||
    { fail "$term: a click did not move the bar"; screen "$name"; }
  click "$name" 8 10
  if wait_for_pane "$name" -E '^EXIT=0$' 5; then pass "$term: a second click chooses"; else
    fail "$term: a second click did not choose"; screen "$name"; fi
  grep -q '^echo second' "$work/MENUSUB1.BAT" 2>/dev/null && pass "$term: the chosen entry's batch file" ||
    fail "$term: no batch file of the second entry"
  mouse_off "$name" && pass "$term: reports off after the choice" || fail "$term: reports left on"
done

# ---- The cursor where it cannot be hidden --------------------------------------------
start_menu vt100 vt100
# Main menu box at column 3: the bar starts with a blank at 4, the name at 5
# (0-based 4); the first entry on row 7 (0-based 6).
wait_until 5 eval '[ "$(cursor vt100)" = 14,6 ]' && pass "vt100: the cursor on the first entry" ||
  fail "vt100: the cursor at $(cursor vt100)"
tmux_ send-keys -t vt100 Down
wait_until 5 eval '[ "$(cursor vt100)" = 14,7 ]' && pass "vt100: the cursor follows the bar" ||
  fail "vt100: after Down the cursor at $(cursor vt100)"
tmux_ send-keys -t vt100 Up Enter
wait_until 5 eval "screen vt100 | grep -q 'Inner two'" || fail "vt100: the submenu did not open"
wait_until 5 eval '[ "$(cursor vt100)" = 130,6 ]' && pass "vt100: the cursor on the submenu's entry" ||
  fail "vt100: in the submenu the cursor at $(cursor vt100)"
tmux_ send-keys -t vt100 Escape

start_menu hidden xterm-256color
[ "$(flag hidden cursor_flag)" = 0 ] && pass "xterm-256color: the cursor hidden" ||
  fail "xterm-256color: the cursor shown at $(cursor hidden)"
tmux_ send-keys -t hidden Escape

# ---- Dead ends: a small terminal, an unknown TERM ------------------------------------
# The notice while the terminal is too small: the longest form that fits
# the width, on one line, never cut.
start_menu small xterm-256color
for size in '60 The menu needs a terminal of at least 80 columns, 24 lines.' \
  '40 The menu needs at least 80x24.' '20 Needs 80x24.'; do
  width=${size%% *} notice=${size#* }
  tmux_ resize-window -t small -x "$width" -y 20 >/dev/null 2>&1
  if wait_until 5 eval '[ "$(screen small | grep -v "^$")" = "$notice" ]'; then
    pass "too small at $width columns: \"$notice\""
  else
    fail "too small at $width columns: the screen shows"; screen small
  fi
done
tmux_ resize-window -t small -x 80 -y 25 >/dev/null 2>&1
wait_until 5 eval "screen small | grep -q 'Second entry'" || fail "large enough again: not drawn"
tmux_ send-keys -t small Escape

# An unknown TERM at a terminal: the refusal and the way on.
tmux_ new-session -d -s unknown -x 80 -y 25 \
  "cd '$work' && env TERM=nosuch-terminal LANG=C.UTF-8 '$talvern' 2>unknown.err; echo EXIT=\$?; sleep 60" >/dev/null
wait_for_pane unknown -E '^EXIT=1$' 5 || fail "unknown TERM: no exit code 1"
printf '%s\n' 'The menu cannot use this terminal (TERM=nosuch-terminal).' \
  'Set TERM to the terminal in use (such as xterm-256color), or give --lines for the menu as lines.' \
  >"$work/unknown.want"
cmp -s "$work/unknown.err" "$work/unknown.want" && pass "unknown TERM: the message suggests --lines" ||
  fail "unknown TERM: the message is $(cat "$work/unknown.err")"

[ "$failures" -eq 0 ] || exit 1
echo "all terminal kinds checks passed"
