#!/usr/bin/env bash
# talvern-run as a login shell (started under a name that begins with '-',
# as login(1) and sshd start a login shell), in a real terminal: Escape,
# which would end the session, asks "Log out? (y/N)" first; n and Escape at
# the question put the menu back at the level it was at (the main menu, a
# submenu), y ends the cycle with exit code 0 and the terminal given back.
# Started under its own name, Escape ends the cycle at once, as ever.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
start_check login "$1" "$2" talvern dreskal talvern-run
mkdir -p "$work/menu" "$work/tmp" "$work/nowhere"
copy_example_menu "$work/menu" || { echo "FAIL: no example menu"; exit 1; }
compile_menu_or_stop "$work/menu"

start_shell login "$work/menu" "TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t login; }
question="Log out? (y/N)"
key() { tmux_ send-keys -t login "$@"; }
# Waits until the pane no longer shows the text.
gone() { wait_until 5 sh -c "! tmux -L '$socket' -f /dev/null capture-pane -p -t login | grep -qF '$1'"; }

# ---- As a login shell ------------------------------------------------------
key "clear; (exec -a -talvern-run '$launcher'); echo \"EXIT=\$?\"" Enter
if ! wait_for_pane login -F "LINUX COMMAND MENU" 8; then
  fail "the login menu did not come up"
  screen
  exit 1
fi
sleep 0.5
# The main menu: Escape asks, n stays.
key Escape
wait_for_pane login -F "$question" 5 && pass "main menu: Escape asks \"$question\"" ||
  fail "main menu: Escape did not ask: $(screen | tail -n 5)"
key n
if gone "$question"; then
  screen | grep -qF "EXIT=" && fail "main menu: n ended the menu"
  screen | grep -qF "Main Menu" && pass "main menu: n puts the menu back" || fail "main menu: the menu is gone after n"
else
  fail "main menu: the question stays after n"
fi
# A submenu (Files, the first entry): Escape asks, Escape at the question
# stays in the submenu.
key Enter
wait_for_pane login -F "Find by name" 5 || fail "the submenu did not open"
sleep 0.5
key Escape
wait_for_pane login -F "$question" 5 && pass "submenu: Escape asks" || fail "submenu: Escape did not ask"
key Escape
if gone "$question"; then
  screen | grep -qF "Find by name" && pass "submenu: Escape at the question puts the submenu back" ||
    fail "submenu: the submenu is gone"
else
  fail "submenu: the question stays after Escape"
fi
# y leaves: the cycle ends with 0, the terminal given back.
key Escape
wait_for_pane login -F "$question" 5 || fail "submenu: the second Escape did not ask"
key y
if wait_for_pane login -E 'EXIT=[0-9]' 5; then
  [ "$(screen | grep -o 'EXIT=[0-9]*' | tail -n1)" = EXIT=0 ] && pass "y logs out: exit code 0" ||
    fail "y: $(screen | grep -o 'EXIT=[0-9]*')"
  check_terminal_given_back login
else
  fail "y did not end the login menu"
  key Escape
  key y
fi

# ---- Under its own name -------------------------------------------------------
key "clear; '$launcher'; echo \"EXIT=\$?\"" Enter
if wait_for_pane login -F "LINUX COMMAND MENU" 8; then
  sleep 0.5
  key Escape
  if wait_for_pane login -E 'EXIT=[0-9]' 5; then
    screen | grep -qF "$question" && fail "not a login shell: the question was asked"
    [ "$(screen | grep -o 'EXIT=[0-9]*' | tail -n1)" = EXIT=0 ] &&
      pass "not a login shell: Escape ends the cycle at once" || fail "not a login shell: $(screen | grep -o 'EXIT=[0-9]*')"
  else
    fail "not a login shell: Escape did not end the cycle"
    key y
  fi
else
  fail "the menu did not come up under its own name"
fi

[ "$failures" -eq 0 ] || exit 1
