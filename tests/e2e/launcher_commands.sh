#!/usr/bin/env bash
# What the user sees of a choice's commands under talvern-run, in a real
# terminal: commands whose last one fails end with one line naming the exit
# status, and the menu comes back only after Enter; the shell's own messages
# name the menu entry's commands and their line, never a temporary file;
# commands that succeed bring the menu straight back; and the example menu's
# "Shell" entry starts the user's shell, or /bin/sh when the login shell is
# the launcher itself (a login menu), never the menu again.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
start_check commands "$1" "$2" talvern dreskal talvern-run
menu="$work/menu"
target="$work/target"
mkdir -p "$menu" "$target" "$work/tmp" "$work/nowhere"

cat >"$menu/TALVERN.TXT" <<SOURCE
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "COMMANDS TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
"Fails"
"Ends with status 3."
**
touch $target/fails-ran
(exit 3)
**
"Missing"
"Runs a command that does not exist."
**
echo before
no-such-command-xyz
**
"Works"
"Succeeds."
** touch $target/works **
SOURCE
compile_menu_or_stop "$menu"

environment="TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
start_shell commands "$menu" "$environment"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t "${1:-commands}"; }
frame_shown() { screen "${1:-commands}" | grep -qF "╔"; }

tmux_ send-keys -t commands "'$launcher'; echo \"EXIT=\$?\"" Enter
wait_for_pane commands -F "Main Menu" 8 || { fail "the menu did not come up"; screen; exit 1; }
sleep 0.5

# ---- The last command fails: one line, then Enter -----------------------
tmux_ send-keys -t commands Enter
if wait_for_pane commands -F "talvern-run: the commands ended with exit status 3; press Enter for the menu" 5; then
  pass "a failed last command is reported with its exit status"
  sleep 1
  frame_shown && fail "the menu came back before Enter"
  [ "$(screen | grep -c 'exit status')" = 1 ] || fail "the failed command gives more than one line"
  tmux_ send-keys -t commands Enter
  wait_for_pane commands -F "Main Menu" 5 && pass "Enter brings the menu back" || fail "Enter did not bring the menu back"
else
  fail "no line about the failed command"
  screen | grep -v '^$' | head
  [ -e "$target/fails-ran" ] || fail "the failing entry's commands did not run at all"
  tmux_ send-keys -t commands Enter
  wait_for_pane commands -F "Main Menu" 5
fi
sleep 0.5

# ---- The shell's messages name the menu entry --------------------------
tmux_ send-keys -t commands Down
sleep 0.3
tmux_ send-keys -t commands Enter
if wait_for_pane commands -F "exit status 127" 5; then
  screen | grep -qF "menu entry: 2: no-such-command-xyz: not found" ||
    fail "the shell's message does not name the menu entry and its line: $(screen | grep -F no-such-command)"
  screen | grep -F "no-such-command" | grep -qE "/tmp|talvern-run\.|commands:" &&
    fail "the shell's message names a temporary file: $(screen | grep -F no-such-command)"
  pass "the shell's message names the menu entry's command line"
  tmux_ send-keys -t commands Enter
else
  fail "no line about the missing command"
  screen | grep -v '^$' | head
  tmux_ send-keys -t commands Enter
fi
wait_for_pane commands -F "Main Menu" 5 || fail "the menu did not come back after the missing command"
sleep 0.5

# ---- Commands that succeed bring the menu straight back -----------------
tmux_ send-keys -t commands Down
sleep 0.3
tmux_ send-keys -t commands Down
sleep 0.3
tmux_ send-keys -t commands Enter
if wait_until 5 test -e "$target/works"; then
  sleep 0.3
  wait_for_pane commands -F "Main Menu" 5 && pass "succeeding commands bring the menu straight back" ||
    fail "the menu did not come back by itself after succeeding commands"
  screen | grep -qF "exit status" && fail "succeeding commands were reported as failed"
else
  fail "the succeeding entry did not run"
fi
sleep 0.3
tmux_ send-keys -t commands Escape
wait_for_pane commands -E 'EXIT=[0-9]' 5 || fail "Escape did not end the cycle"

# ---- The example menu's Shell entry ---------------------------------------
example="$work/example"
mkdir -p "$example"
if ! copy_example_menu "$example"; then
  echo "skipped: no example menu"
else
  compile_menu "$example" || fail "the example menu does not compile"
  # The launcher as the login shell ($SHELL names it, through a link as
  # /etc/shells would), and then a real shell.
  ln -s "$launcher" "$work/login-menu"
  for case in "login-menu:$work/login-menu:$(readlink -f /bin/sh)" "bash:$(command -v bash):$(readlink -f "$(command -v bash)")"; do
    IFS=: read -r name shell expected <<<"$case"
    session="shell-$name"
    start_shell "$session" "$example" "$environment SHELL='$shell'"
    sleep 0.3
    tmux_ send-keys -t "$session" "'$launcher'; echo \"EXIT=\$?\"" Enter
    if ! wait_for_pane "$session" -F "Main Menu" 8; then
      fail "the example menu did not come up"
      continue
    fi
    sleep 0.5
    # Files, System, Calendar, Greeting, Shell.
    for _ in 1 2 3 4; do
      tmux_ send-keys -t "$session" Down
      sleep 0.3
    done
    wait_for_pane "$session" -F "Starts a shell" 3 || fail "the bar is not on the Shell entry"
    tmux_ send-keys -t "$session" Enter
    sleep 1
    tmux_ send-keys -t "$session" -l 'echo "RUNS-$(readlink /proc/$$/exe)-END"'
    tmux_ send-keys -t "$session" Enter
    if wait_for_pane "$session" -F "RUNS-$expected-END" 5; then
      pass "with SHELL=$name the Shell entry runs $expected"
    else
      fail "with SHELL=$name the Shell entry did not run $expected"
      screen "$session" | grep -v '^$' | head -n 6
    fi
    tmux_ send-keys -t "$session" -l 'exit'
    tmux_ send-keys -t "$session" Enter
    wait_for_pane "$session" -F "Main Menu" 5 || fail "the menu did not come back after the shell"
    sleep 0.3
    tmux_ send-keys -t "$session" Escape
    wait_for_pane "$session" -E 'EXIT=[0-9]' 5 || fail "Escape did not end the example cycle"
  done
fi

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
echo "launcher_commands: all checks passed"
exit 0
