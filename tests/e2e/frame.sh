#!/usr/bin/env bash
# The menu program in a real terminal (tmux): the frame with its code page
# glyphs and colours, the hidden cursor, Escape giving back a clean terminal
# with exit code 1, a resize redrawn from the screen, SIGTERM, SIGHUP and
# SIGINT from outside,
# and a terminal too small for the menu.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8  # character columns, not bytes, in the checks below

. "$(dirname "$0")/lib/tmux.bash"
start_check frame "$1" "$2" talvern dreskal

# ---- A small menu with colours chosen to show the colour order ------------
# BORDER white on red, TITLE brown on cyan, BACKGROUND grey on blue:
# PC red 4 is ANSI 1, PC blue 1 is ANSI 4, PC brown 6 is ANSI 3, PC cyan 3
# is ANSI 6.
cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move the bar, RETURN chooses, ESC leaves."
THE_TITLE = "FRAME TEST MENU"
VERSION = "Version %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
DATE_FORMAT = ":/mdy"
BORDER     (15, 4)
TITLE      (6, 3)
M1-TITLE   (15, 2)
M2-TITLE   (15, 3)
M1-TEXT    (0, 2)
M2-TEXT    (0, 3)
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

# Starts talvern in a fresh window of the given size, through a shell that
# records the terminal settings before and after, the exit code and stderr.
start_recorded() {  # name columns rows [input redirection] [locale] [more environment]
  local name=$1 columns=$2 rows=$3 input=${4:-} locale=${5:-C.UTF-8} more=${6:-}
  rm -f "$work/$name".*
  tmux_ new-session -d -s "$name" -x "$columns" -y "$rows" \
    -e TERM=xterm-256color -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
    "export TERM=xterm-256color LANG=$locale LC_ALL=$locale $more; cd '$work' && stty -a >$name.before; echo \$TERM >$name.term; \
     sh -c 'echo \$\$ >$name.pid; exec \"$talvern\" 2>$name.err $input'; echo \$? >$name.rc; \
     stty -a >$name.after; sleep 600" \; set -s escape-time 0 >/dev/null
  tmux_ set -t "$name" remain-on-exit on >/dev/null 2>&1
}
screen() { tmux_ capture-pane -p -t "$1"; }
screen_colours() { tmux_ capture-pane -p -e -t "$1"; }
line() { screen "$1" | sed -n "${2}p"; }
wait_for() { wait_for_pane "$1" -E "$2" 10; }  # name pattern (extended regexp on the pane)
wait_file() { wait_until 10 test -s "$1"; }
flag() { tmux_ display -p -t "$1" "#{$2}"; }

# ---- 1. The frame in an 80x25 terminal ----------------------------------------
start_recorded main 80 25
if wait_for main 'FRAME TEST MENU' && wait_for main 'Second entry' && wait_for main 'ESC leaves' \
  && wait_for main 'description\.' && wait_for main '^╚'; then
  pass "the menu came up"
else
  fail "the menu did not come up"; screen main
fi
sleep 0.3
[ "$(cat "$work/main.term" 2>/dev/null)" = xterm-256color ] && pass "TERM=xterm-256color" \
  || fail "TERM in the pane: $(cat "$work/main.term" 2>/dev/null)"
row1=$(line main 1)
row2=$(line main 2)
row3=$(line main 3)
row24=$(line main 24)
row25=$(line main 25)
[ "$row1" = "╔$(printf '═%.0s' $(seq 1 78))╗" ] && pass "top line ╔═╗" || fail "top line: '$row1'"
[ "${row2:0:1}" = "║" ] && [ "${row2:79:1}" = "║" ] && pass "sides ║" || fail "title row sides: '$row2'"
[[ "$row2" =~ ^║\ {3}[\ 0-9][0-9]:[0-9]{2}\ \ [0-9]{1,2}/[0-9]{1,2}/[0-9]{1,2} ]] && pass "clock and date" \
  || fail "clock on the title row: '$row2'"
[[ "$row2" == *"FRAME TEST MENU"* ]] && pass "title text" || fail "title text missing: '$row2'"
[ "${row3:0:1}" = "╟" ] && [ "${row3:79:1}" = "╢" ] && [[ "$row3" == *┬* ]] && pass "divider ╟─┬─╢" \
  || fail "divider row: '$row3'"
[ "${row24:0:1}" = "╚" ] && [ "${row24:79:1}" = "╝" ] && [[ "$row24" == *═* ]] && pass "bottom line ╚═╝" \
  || fail "bottom line: '$row24'"
[ -z "${row25// /}" ] && pass "row 25 unused" || fail "row 25 written: '$row25'"
screen main | grep -q "First entry" && pass "entries shown" || fail "entries missing"

esc=$'\e'
colours=$(screen_colours main)
c1=$(printf '%s\n' "$colours" | sed -n 1p)
c2=$(printf '%s\n' "$colours" | sed -n 2p)
c5=$(printf '%s\n' "$colours" | sed -n 5,12p)
[[ "$c1" == *"${esc}[97m"* && "$c1" == *"${esc}[41m"* ]] && pass "border bright white on red" \
  || fail "border colours: $(printf '%q' "${c1:0:40}")"
[[ "$c2" == *"${esc}[33m"* && "$c2" == *"${esc}[46m"* ]] && pass "title brown on cyan" \
  || fail "title colours: $(printf '%q' "${c2:0:80}")"
[[ "$c2" != *"${esc}[36m${esc}[43m"* ]] && pass "cyan and brown not swapped" || fail "cyan/brown swapped"
[[ "$c5" == *"${esc}[44m"* ]] && pass "background on blue" || fail "background colour missing"
[[ "$c5" == *"${esc}[93m${esc}[45m"* || "$c5" == *"${esc}[93;45m"* ]] && pass "highlight yellow on magenta" \
  || fail "highlight colours missing"
[ "$(flag main cursor_flag)" = 0 ] && pass "cursor hidden in the menu" || fail "cursor visible in the menu"
[ "$(flag main alternate_on)" = 1 ] && pass "full-screen mode" || fail "not on the alternate screen"

# Ctrl-C is an ordinary key while the menu runs (raw mode): it must not end it.
tmux_ send-keys -t main C-c
sleep 0.4
[ ! -s "$work/main.rc" ] && pass "Ctrl-C does not end the menu" || fail "Ctrl-C ended the menu"

# A resize redraws the screen, centred in the larger window.
centred() {  # the frame's top line on row 4 from column 11 of a 100x31 window
  local top
  top=$(line main 4)
  [ "${top:0:10}" = "          " ] && [ "${top:10:1}" = "╔" ] && [ "${top:89:1}" = "╗" ]
}
tmux_ resize-window -t main -x 100 -y 31 >/dev/null 2>&1
for _ in $(seq 1 50); do centred && break; sleep 0.1; done
if centred; then
  pass "redrawn centred after a resize"
else
  fail "after resize to 100x31, row 4: '$(line main 4)'"
fi
tmux_ resize-window -t main -x 80 -y 25 >/dev/null 2>&1
for _ in $(seq 1 50); do [ "$(line main 1)" = "$row1" ] && break; sleep 0.1; done
[ "$(line main 1)" = "$row1" ] && pass "redrawn after resizing back" || fail "after resize back: '$(line main 1)'"
[ "$(line main 24)" = "$row24" ] && pass "bottom line redrawn" || fail "after resize back, row 24: '$(line main 24)'"

# Escape: exit code 1 and the terminal as it was.
tmux_ send-keys -t main Escape
if wait_file "$work/main.rc"; then
  rc=$(cat "$work/main.rc")
  [ "$rc" = 1 ] && pass "Escape gives exit code 1" || fail "exit code after Escape: $rc"
else
  fail "talvern did not end after Escape"
fi
wait_file "$work/main.after"
sleep 0.2
if diff "$work/main.before" "$work/main.after" >/dev/null; then
  pass "terminal settings as before"
else
  fail "terminal settings changed:"; diff "$work/main.before" "$work/main.after"
fi
grep -Eq '(^| )icanon( |$)' "$work/main.after" && grep -Eq '(^| )echo( |$)' "$work/main.after" \
  && pass "icanon and echo on" || fail "stty after: $(cat "$work/main.after")"
[ "$(flag main cursor_flag)" = 1 ] && pass "cursor visible again" || fail "cursor still hidden"
[ "$(flag main alternate_on)" = 0 ] && pass "back on the normal screen" || fail "still on the alternate screen"
[ ! -s "$work/main.err" ] && pass "nothing on stderr" || fail "stderr: $(cat "$work/main.err")"

# ---- 2. Signals from outside give the terminal back ------------------------------
for signal_name in TERM HUP INT; do
  case $signal_name in TERM) status=143 ;; HUP) status=129 ;; INT) status=130 ;; esac
  name=sig$signal_name
  start_recorded "$name" 80 25
  if ! wait_for "$name" 'FRAME TEST MENU'; then
    fail "the menu did not come up for the SIG$signal_name check"
    continue
  fi
  sleep 0.2
  kill -s "$signal_name" "$(cat "$work/$name.pid")"
  if wait_file "$work/$name.rc"; then
    rc=$(cat "$work/$name.rc")
    [ "$rc" = "$status" ] && pass "SIG$signal_name ends talvern by the signal" \
      || fail "exit status after SIG$signal_name: $rc"
  else
    fail "talvern did not end on SIG$signal_name"
  fi
  wait_file "$work/$name.after"
  sleep 0.2
  diff "$work/$name.before" "$work/$name.after" >/dev/null && pass "terminal settings as before after SIG$signal_name" \
    || fail "terminal settings changed after SIG$signal_name"
  [ "$(flag "$name" cursor_flag)" = 1 ] && pass "cursor visible after SIG$signal_name" \
    || fail "cursor hidden after SIG$signal_name"
  [ "$(flag "$name" alternate_on)" = 0 ] && pass "normal screen after SIG$signal_name" \
    || fail "alternate screen after SIG$signal_name"
done

# ---- 3. A terminal of 70x20 is refused before anything is drawn ---------------------
start_recorded small 70 20
if wait_file "$work/small.rc"; then
  rc=$(cat "$work/small.rc")
  [ "$rc" = 1 ] && pass "small terminal: exit code 1" || fail "small terminal: exit code $rc"
  grep -q "at least 80 columns and 24 lines" "$work/small.err" && pass "small terminal: message on stderr" \
    || fail "small terminal message: '$(cat "$work/small.err")'"
  screen small | grep -q '[╔═║]' && fail "small terminal: something was drawn" || pass "small terminal: nothing drawn"
  [ "$(flag small alternate_on)" = 0 ] && pass "small terminal: never full screen" || fail "small terminal: alternate screen"
  wait_file "$work/small.after"
  diff "$work/small.before" "$work/small.after" >/dev/null && pass "small terminal: settings as before" \
    || fail "small terminal: settings changed"
else
  fail "talvern did not end in a 70x20 terminal"
fi

# ---- 4. An input that has ended (not a terminal) ends the menu -------------------
start_recorded ended 80 25 '</dev/null'
if wait_file "$work/ended.rc"; then
  rc=$(cat "$work/ended.rc")
  [ "$rc" = 1 ] && pass "ended input: exit code 1" || fail "ended input: exit code $rc"
  grep -q "input has ended" "$work/ended.err" && pass "ended input: message" \
    || fail "ended input message: '$(cat "$work/ended.err")'"
  wait_file "$work/ended.after"
  diff "$work/ended.before" "$work/ended.after" >/dev/null && pass "ended input: settings as before" \
    || fail "ended input: settings changed"
else
  fail "talvern did not end with its input at an end"
fi

# ---- 5. Without a UTF-8 locale the frame is drawn with the line-drawing set -----------
# (tmux 3.3 keeps those cells as the line-drawing letters, l q k for the
# corners and lines, others may show ┌─┐; double lines come out single.)
start_recorded plain 80 25 '' C
if wait_for plain 'FRAME TEST MENU' && wait_for plain '^m'; then
  sleep 0.2
  plain1=$(line plain 1)
  [ "$plain1" = "l$(printf 'q%.0s' $(seq 1 78))k" ] || [ "$plain1" = "┌$(printf '─%.0s' $(seq 1 78))┐" ] \
    && pass "C locale: line-drawing top line" \
    || fail "C locale top line: '$(line plain 1)'"
  plain2=$(line plain 2)
  [[ "${plain2:0:1}${plain2:79:1}" == xx || "${plain2:0:1}${plain2:79:1}" == "││" ]] && pass "C locale: line-drawing sides" \
    || fail "C locale title row: '$plain2'"
  screen_colours plain | sed -n 1p | grep -q $'\x0e' && pass "C locale: alternate character set used" \
    || fail "C locale: no shift to the line-drawing set"
  tmux_ send-keys -t plain Escape
  wait_file "$work/plain.rc" && [ "$(cat "$work/plain.rc")" = 1 ] && pass "C locale: Escape gives 1" \
    || fail "C locale: no exit code 1 after Escape"
else
  fail "C locale: the menu did not come up"; screen plain
fi

# ---- 6. NO_COLOR: a monochrome display, attributes without colours ---------------------
start_recorded mono 80 25 '' C.UTF-8 NO_COLOR=1
if wait_for mono 'FRAME TEST MENU' && wait_for mono 'Second entry'; then
  sleep 0.3
  mono_colours=$(screen_colours mono)
  if printf '%s' "$mono_colours" | grep -Eq $'\e\\[(3|4|9|10)[0-7]m'; then
    fail "NO_COLOR: colours were used"
  else
    pass "NO_COLOR: no colours"
  fi
  printf '%s' "$mono_colours" | grep -q $'\e\\[7m' && pass "NO_COLOR: reverse video for the menu box" \
    || fail "NO_COLOR: no reverse video"
  [ "$(line mono 1)" = "$row1" ] && pass "NO_COLOR: same frame glyphs" || fail "NO_COLOR frame: '$(line mono 1)'"
  tmux_ send-keys -t mono Escape
  wait_file "$work/mono.rc" && [ "$(cat "$work/mono.rc")" = 1 ] && pass "NO_COLOR: Escape gives 1" \
    || fail "NO_COLOR: no exit code 1 after Escape"
else
  fail "NO_COLOR: the menu did not come up"; screen mono
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all frame checks passed"
