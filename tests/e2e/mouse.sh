#!/usr/bin/env bash
# The mouse on a terminal (tmux): the menu asks for SGR mouse reports while
# its screen shows; a click moves the bar and a second click chooses the
# entry; the reports are switched off again at Escape, after a choice, at
# SIGTERM, while stopped and while the terminal is too small, and never
# switched on with --no-mouse or TALVERN_NO_MOUSE=1. The clicks are written
# into the pane as the terminal would send them.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check mouse "$1" "$2" talvern dreskal

cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move the bar."
THE_TITLE = "MOUSE TEST MENU"
VERSION = "%"
MENU_TITLE = "Main Menu"
HIGHLIGHT  (14, 5)
"First entry"
"The first entry."
**
echo first
**
"Second entry"
"The second entry."
**
echo second
**
SOURCE
compile_menu_or_stop "$work"

screen() { tmux_ capture-pane -p -t "$1"; }
flag() { tmux_ display -p -t "$1" "#{$2}"; }
# Mouse reports asked for: the SGR form with button events.
mouse_on() { [ "$(flag "$1" mouse_sgr_flag)$(flag "$1" mouse_standard_flag)" = 11 ]; }
mouse_off() { [ "$(flag "$1" mouse_any_flag)$(flag "$1" mouse_sgr_flag)" = 00 ]; }
highlighted() {  # session row
  tmux_ capture-pane -p -e -t "$1" | sed -n "${2}p" | grep -qE $'\e\\[(93;45|93m\e\\[45)m'
}
# A press and the letting go of the left button on a 1-based cell.
click() {  # session row column
  tmux_ send-keys -t "$1" -l $'\e'"[<0;$3;$2M"$'\e'"[<0;$3;$2m"
}

# The menu in the shell of a session; its exit code on the pane.
start_menu() {  # name [VAR=value...] [-- words]
  local name=$1
  shift
  local vars='' words=''
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do vars="$vars $1"; shift; done
  [ "$#" -gt 0 ] && shift && words="$*"
  tmux_ new-session -d -s "$name" -x 80 -y 25 \
    "cd '$work' && env TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i" \; set -s escape-time 0 >/dev/null
  tmux_ set-option -t "$name" status off >/dev/null
  sleep 0.3
  tmux_ send-keys -t "$name" "sh -c 'echo \$\$ >$name.pid; exec env $vars \"$talvern\" $words 2>$name.err'; echo \"EXIT=\$?\"" Enter
  wait_until 10 eval "screen $name | grep -q 'Second entry'" || fail "$name: the menu did not come up"
  sleep 0.3
}

# ---- Clicks --------------------------------------------------------------------
start_menu clicks
mouse_on clicks && pass "clicks: reports asked for" || fail "clicks: no mouse reports asked for"
click clicks 8 10
if wait_until 5 highlighted clicks 8; then pass "a click moves the bar"; else fail "a click did not move the bar"; screen clicks; fi
click clicks 3 40   # the title row: nothing
sleep 0.3
highlighted clicks 8 && pass "a click elsewhere leaves the bar" || fail "a click elsewhere moved the bar"
rm -f "$work/MENUSUB1.BAT"
click clicks 8 10
if wait_for_pane clicks -E '^EXIT=0$' 5; then
  pass "a second click chooses"
else
  fail "a second click did not choose"; screen clicks
fi
grep -q '^echo second' "$work/MENUSUB1.BAT" 2>/dev/null && pass "the chosen entry's batch file" \
  || fail "no batch file of the second entry"
mouse_off clicks && pass "after a choice: reports off" || fail "after a choice: reports left on"
check_terminal_given_back clicks

# ---- Escape, SIGTERM, a stop, a small terminal -----------------------------------
start_menu escape
tmux_ send-keys -t escape Escape
wait_for_pane escape -E '^EXIT=1$' 5 || fail "escape: no exit code 1"
mouse_off escape && pass "after Escape: reports off" || fail "after Escape: reports left on"

start_menu term
kill -TERM "$(cat "$work/term.pid")"
wait_for_pane term -E '^EXIT=143$' 5 || fail "SIGTERM: the menu did not end"
mouse_off term && pass "after SIGTERM: reports off" || fail "after SIGTERM: reports left on"

start_menu stop
kill -TSTP "$(cat "$work/stop.pid")"
wait_for_pane stop -E 'Stopped' 5 || fail "the shell did not see the menu stop"
mouse_off stop && pass "stopped: reports off" || fail "stopped: reports left on"
tmux_ send-keys -t stop 'fg' Enter
wait_until 5 mouse_on stop && pass "after fg: reports on again" || fail "after fg: no reports"
tmux_ resize-window -t stop -x 60 -y 20 >/dev/null 2>&1
wait_for_pane stop -F 'The menu needs a terminal of at least 80 columns' 5 || fail "too small: no notice"
mouse_off stop && pass "too small: reports off" || fail "too small: reports left on"
tmux_ resize-window -t stop -x 80 -y 25 >/dev/null 2>&1
wait_until 5 mouse_on stop && pass "large again: reports on" || fail "large again: no reports"
tmux_ send-keys -t stop Escape

# ---- Asked for none ----------------------------------------------------------------
start_menu option -- --no-mouse
mouse_off option && pass "--no-mouse: no reports" || fail "--no-mouse: reports asked for"
tmux_ send-keys -t option Down
wait_until 5 highlighted option 8 || fail "--no-mouse: the keys do not work"
tmux_ send-keys -t option Escape
start_menu variable TALVERN_NO_MOUSE=1
mouse_off variable && pass "TALVERN_NO_MOUSE=1: no reports" || fail "TALVERN_NO_MOUSE=1: reports asked for"
tmux_ send-keys -t variable Escape

[ "$failures" -eq 0 ] || exit 1
echo "all mouse checks passed"
