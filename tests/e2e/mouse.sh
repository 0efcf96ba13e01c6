#!/usr/bin/env bash
# The mouse on a terminal (tmux): the menu asks for SGR mouse reports while
# its screen shows; a click moves the bar and a second click chooses the
# entry; the reports are switched off again at Escape, after a choice, at
# SIGTERM, while stopped and while the terminal is too small, and never
# switched on with --no-mouse or TALVERN_NO_MOUSE=1 (talvern-run passes
# --no-mouse and --cursor-on-bar on). The clicks are written
# into the pane as the terminal would send them.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check mouse "$1" "$2" talvern dreskal talvern-run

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

# ---- talvern-run passes the options on ----------------------------------------------
launcher_menu() {  # name option
  tmux_ new-session -d -s "$1" -x 80 -y 25 \
    "cd '$work' && env TERM=xterm-256color LANG=C.UTF-8 '$launcher' $2; sleep 600" \; set -s escape-time 0 >/dev/null
  tmux_ set-option -t "$1" status off >/dev/null
  wait_until 10 eval "screen $1 | grep -q 'Second entry'" || fail "$1: the menu did not come up"
  sleep 0.5
}
launcher_menu run_plain ''
mouse_on run_plain && pass "talvern-run: reports asked for" || fail "talvern-run: no reports"
[ "$(flag run_plain cursor_flag)" = 0 ] && pass "talvern-run: the cursor hidden" || fail "talvern-run: the cursor shown"
launcher_menu run_options '--no-mouse --cursor-on-bar'
mouse_off run_options && pass "talvern-run --no-mouse: no reports" || fail "talvern-run --no-mouse: reports asked for"
[ "$(flag run_options cursor_flag)$(flag run_options cursor_x)$(flag run_options cursor_y)" = 146 ] \
  && pass "talvern-run --cursor-on-bar: the cursor on the first entry" \
  || fail "talvern-run --cursor-on-bar: the cursor at $(flag run_options cursor_x),$(flag run_options cursor_y)"

# ---- A keyboard-only session sends what it sent without the mouse -----------------
# The same keys with reports and without, both started at once (so that the
# clock shows the same minute, which is made sure of); the bytes from the
# full screen's start on differ only by the two switching strings.
bytes_session() {  # name no-mouse-value
  tmux_ new-session -d -s "$1" -x 80 -y 25 \
    "cd '$work' && env TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i" \; set -s escape-time 0 >/dev/null
  tmux_ set-option -t "$1" status off >/dev/null
  tmux_ pipe-pane -t "$1" -O "cat >'$work/$1.bytes'"
  sleep 0.3
  tmux_ send-keys -t "$1" "TALVERN_NO_MOUSE=$2 '$talvern'; echo \"EXIT=\$?\"" Enter
}
compare_bytes() {
  local minute
  for try in 1 2; do
    minute=$(date +%H%M)
    bytes_session with$try 0
    bytes_session without$try 1
    wait_until 10 eval "screen with$try | grep -q 'Second entry' && screen without$try | grep -q 'Second entry'" ||
      fail "bytes: the menus did not come up"
    sleep 0.5
    for name in with$try without$try; do tmux_ send-keys -t "$name" Down; done
    sleep 0.5
    for name in with$try without$try; do tmux_ send-keys -t "$name" Escape; done
    wait_for_pane with$try -E '^EXIT=1$' 5 && wait_for_pane without$try -E '^EXIT=1$' 5 ||
      fail "bytes: the menus did not end"
    [ "$(date +%H%M)" = "$minute" ] && break  # else the clock may differ: once more
  done
  # From the full screen's start to its end.
  local from=$'\e[?1049h' to=$'\e[?1049l' text
  for name in with$try without$try; do
    text=$(LC_ALL=C cat "$work/$name.bytes")
    text=${text#*"$from"}
    text=${text%%"$to"*}
    printf '%s' "$from$text$to" >"$work/$name.screen"
  done
  LC_ALL=C sed -e $'s/\e\\[?1006;1000[hl]//g' "$work/with$try.screen" >"$work/with.stripped"
  if [ -s "$work/without$try.screen" ] && cmp -s "$work/with.stripped" "$work/without$try.screen"; then
    pass "a keyboard-only session: the same bytes but for the two mode strings"
  else
    fail "a keyboard-only session sends other bytes with the mouse"
    cmp "$work/with.stripped" "$work/without$try.screen" | head -3
  fi
  [ "$(LC_ALL=C grep -o $'\e\\[?1006;1000[hl]' "$work/with$try.screen" | tr -d '\033' | tr '\n' ' ')" = '[?1006;1000h [?1006;1000l ' ] \
    && pass "the mode strings: on once, off once" || fail "the mode strings are not on once and off once"
}
compare_bytes

[ "$failures" -eq 0 ] || exit 1
echo "all mouse checks passed"
