#!/usr/bin/env bash
# The menu as lines in the cycle: talvern-run on a terminal that cannot
# place the cursor (TERM=dumb) and with --lines on one that can. A command
# with a question is chosen in a submenu, the commands run, the menu comes
# back as lines in the same submenu, q ends the cycle with 0. What the cycle
# wrote holds no escape sequence and ends its every line.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check lines "$1" "$2" talvern dreskal talvern-run

menu="$work/menu"
mkdir -p "$menu"
cat >"$menu/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move the bar."
THE_TITLE = "LINES CYCLE"
VERSION = "%"
MENU_TITLE = "Main Menu"
"Files"
"Makes files."
{
  "Make a file"
  "Makes the file named."
  **
  echo made >'$1"File name? "'
  **
}
"Mark"
"Leaves a mark."
**
echo marked >mark.txt
**
SOURCE
compile_menu_or_stop "$menu"

out_line() { grep -c -F -x -- "$2" "$work/$1.out" 2>/dev/null; }
# Whether NAME.out holds the line COUNT times (looked at anew each time).
out_count_is() { [ "$(out_line "$1" "$2")" = "$3" ]; }

# One cycle in a session of its own: TERM and the launcher's options; what
# it wrote (talvern, the launcher, the commands) goes to NAME.out too.
run_cycle() {  # name TERM [option...]
  local name=$1 term=$2
  shift 2
  start_shell "$name" "$menu" TERM="$term"
  tmux_ send-keys -t "$name" "'$launcher' $* 2>&1 | tee $work/$name.out; echo \"EXIT=\${PIPESTATUS[0]}\"" Enter
  if ! wait_until 10 out_count_is "$name" ' 1 Files' 1; then
    fail "$name: no main menu as lines"; tmux_ capture-pane -p -t "$name"; return
  fi
  [ "$(tmux_ display -p -t "$name" '#{alternate_on}')" = 0 ] && pass "$name: no full screen" \
    || fail "$name: the alternate screen is on"
  tmux_ send-keys -t "$name" '1' Enter
  wait_until 5 out_count_is "$name" ' 1 Make a file' 1 || fail "$name: no submenu"
  tmux_ send-keys -t "$name" 'make' Enter
  wait_until 5 out_count_is "$name" 'File name?' 1 || fail "$name: no question"
  tmux_ send-keys -t "$name" 'the file' Enter
  # The commands ran and the next talvern lists the same submenu.
  if wait_until 10 out_count_is "$name" ' 1 Make a file' 2; then
    pass "$name: the submenu comes back after the command"
  else
    fail "$name: the submenu did not come back"; tmux_ capture-pane -p -t "$name"
  fi
  [ "$(cat "$menu/the file" 2>/dev/null)" = made ] && pass "$name: the answer reached the command" \
    || fail "$name: the command did not make the file"
  rm -f "$menu/the file"
  tmux_ send-keys -t "$name" '0' Enter
  # (the second talvern listed the main menu before it opened the submenu)
  wait_until 5 out_count_is "$name" ' 1 Files' 3 || fail "$name: 0 did not go back"
  tmux_ send-keys -t "$name" 'q' Enter
  if wait_for_pane "$name" -E '^EXIT=0$' 5; then
    pass "$name: q ends the cycle with 0"
  else
    fail "$name: q did not end the cycle with 0"; tmux_ capture-pane -p -t "$name"
  fi
  if LC_ALL=C grep -q $'\e' "$work/$name.out"; then
    fail "$name: an escape sequence was written"; od -c "$work/$name.out" | head
  else
    pass "$name: no escape sequence"
  fi
  [ "$(tail -c 1 "$work/$name.out" | od -An -c | tr -d ' ')" = '\n' ] && pass "$name: the last line is ended" \
    || fail "$name: the output ends inside a line"
}

run_cycle dumb dumb
run_cycle asked xterm-256color --lines

[ "$failures" -eq 0 ] || exit 1
echo "all line checks passed"
