#!/usr/bin/env bash
# A standard input that is not a terminal, with the output on a real one
# (tmux): endless zeros (/dev/zero) and a pipe that never ends give the menu
# no keys, so it ends at once with its message and exit code 1 (each run is
# bounded by a generous timeout: a menu that reads them for ever as keys is
# cut off and fails); the menu as lines (--lines, TALVERN_LINES=1) reads a
# pipe, and ends on zeros that hold no line end; under talvern-run the menu
# program's message comes through and the cycle ends with 1. The terminal's
# settings stay as they were.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
. "$(dirname "$0")/lib/menus.bash"
start_check input "$1" "$2" talvern dreskal talvern-run
mkdir -p "$work/menu" "$work/tmp" "$work/nowhere"
write_menu hello "$work/menu/TALVERN.TXT" "INPUT TEST"
compile_menu_or_stop "$work/menu"

start_shell input "$work/menu" "TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t input; }

# Runs a command line in the pane's shell, its standard error into a file of
# its own and its exit code after a mark; waits for the mark.
count=0
run_line() {  # command-line
  count=$((count + 1))
  tmux_ send-keys -t input "clear; $1 2>'$work/err$count'; echo \"EXIT-$count=\$?\"" Enter
  wait_for_pane input -E "EXIT-$count=[0-9]" 40
}
exit_code() { screen | grep -o "EXIT-$count=[0-9]*" | tail -n1 | cut -d= -f2; }
errors() { cat "$work/err$count"; }

ended="The menu's keyboard input has ended: the standard input is not a terminal"
tmux_ send-keys -t input "stty -g >'$work/before'" Enter
sleep 0.2

# ---- The screen: the menu ends with its message -----------------------------
# timeout's 124 (or 137) would say that the menu went on reading.
while IFS='|' read -r what line; do
  if run_line "$line"; then
    code=$(exit_code)
    [ "$code" = 1 ] || fail "$what: exit code $code, not 1 (124: cut off by the timeout)"
    errors | grep -qF "$ended" || fail "$what: message '$(errors)'"
    screen | grep -qF "INPUT TEST" && fail "$what: a menu was drawn"
    pass "$what: the menu ends with its message and exit code 1"
  else
    fail "$what: the command did not end"
    tmux_ send-keys -t input C-c
  fi
done <<CASES
endless zeros|timeout 30 '$talvern' </dev/zero
a pipe that never ends|yes | timeout 30 '$talvern'
a pipe of keys|printf '\\r\\033' | timeout 30 '$talvern'
a regular file|timeout 30 '$talvern' <'$work/menu/TALVERN.DAT'
under the launcher|timeout 30 '$launcher' </dev/zero
CASES

# ---- The menu as lines -------------------------------------------------------
if run_line "timeout 30 '$talvern' --lines </dev/zero"; then
  [ "$(exit_code)" = 1 ] || fail "--lines on zeros: exit code $(exit_code), not 1"
  errors | grep -qF "The menu's input is not lines of text (no line end within 4096 bytes)." ||
    fail "--lines on zeros: message '$(errors)'"
  screen | grep -qF "INPUT TEST" || fail "--lines on zeros: the menu was not listed"
  pass "--lines on zeros: the menu is listed, and ends as its input holds no lines"
else
  fail "--lines on zeros: the command did not end"
  tmux_ send-keys -t input C-c
fi
if run_line "printf '?1\\nq\\n' | TALVERN_LINES=1 timeout 30 '$talvern'"; then
  [ "$(exit_code)" = 1 ] || fail "TALVERN_LINES=1 on a pipe: exit code $(exit_code), not 1"
  [ -s "$work/err$count" ] && fail "TALVERN_LINES=1 on a pipe: message '$(errors)'"
  screen | grep -qF "INPUT TEST" || fail "TALVERN_LINES=1 on a pipe: the menu was not listed"
  pass "TALVERN_LINES=1 on a pipe: the answers are read as lines"
else
  fail "TALVERN_LINES=1 on a pipe: the command did not end"
  tmux_ send-keys -t input C-c
fi

tmux_ send-keys -t input "clear; stty -g >'$work/after'" Enter
wait_until 5 test -s "$work/after"
cmp -s "$work/before" "$work/after" && pass "the terminal's settings as before" ||
  fail "the terminal's settings changed"

[ "$failures" -eq 0 ] || exit 1
