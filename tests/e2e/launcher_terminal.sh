#!/usr/bin/env bash
# A menu program killed under talvern-run, in a real terminal: SIGKILL gives
# talvern no chance to give the terminal back, so the launcher puts back the
# settings it saved before starting it (the same stty -g as before), leaves
# the alternate screen, shows the cursor, says in one line what happened and
# ends with talvern's status, 137.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
. "$(dirname "$0")/lib/menus.bash"
start_check terminal "$1" "$2" talvern dreskal talvern-run
mkdir -p "$work/menu" "$work/tmp" "$work/nowhere"
write_menu hello "$work/menu/TALVERN.TXT" "KILL TEST"
compile_menu_or_stop "$work/menu"

start_shell kill "$work/menu" "TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t kill; }

tmux_ send-keys -t kill "stty -g >'$work/before'; '$launcher'; echo \"EXIT=\$?\"; stty -g >'$work/after'" Enter
wait_for_pane kill -F "Main Menu" 8 || { fail "the menu did not come up"; screen; exit 1; }
sleep 0.5

# The menu program: the child of the launcher, itself the child of the
# pane's shell.
shell_pid=$(tmux_ display -p -t kill '#{pane_pid}')
talvern_pid=''
for launcher_pid in $(ps -o pid= --ppid "$shell_pid"); do
  talvern_pid=$(ps -o pid=,comm= --ppid "$launcher_pid" | awk '$2 == "talvern" { print $1 }')
  [ -n "$talvern_pid" ] && break
done
if [ -z "$talvern_pid" ]; then
  fail "no talvern under the launcher"
  ps -o pid,ppid,comm --ppid "$shell_pid"
  exit 1
fi
[ "$(tmux_ display -p -t kill '#{alternate_on}')" = 1 ] || fail "the menu does not use the alternate screen (nothing to give back)"
kill -KILL "$talvern_pid"

if wait_for_pane kill -E 'EXIT=[0-9]' 5; then
  code=$(screen | grep -o 'EXIT=[0-9]*' | tail -n1 | cut -d= -f2)
  [ "$code" = 137 ] || fail "the cycle ended with $code after SIGKILL, not 137"
  screen | grep -qF "talvern-run: talvern was ended by signal KILL; the terminal settings are put back" ||
    fail "no line saying what happened: $(screen | grep -F talvern-run)"
  [ "$(screen | grep -c 'talvern-run:')" = 1 ] || fail "more than one line about the killed menu"
else
  fail "the cycle did not end after SIGKILL"
  screen
fi
wait_until 5 test -s "$work/after" || fail "the terminal settings after the cycle were not recorded"
[ "$(cat "$work/before")" = "$(cat "$work/after" 2>/dev/null)" ] ||
  fail "terminal settings differ: before $(cat "$work/before"), after $(cat "$work/after" 2>/dev/null)"
check_terminal_given_back kill
tmux_ send-keys -t kill "echo typed-\$((6 * 7))" Enter
wait_for_pane kill -F "typed-42" 5 || fail "the shell does not take typed commands after the killed menu"

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the killed cycle left $left files in its temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
echo "launcher_terminal: all checks passed"
exit 0
