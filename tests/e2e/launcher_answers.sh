#!/usr/bin/env bash
# Hostile answers typed at a prompt, in a real terminal, in both modes of
# talvern-run. By default an answer is put into the command as typed (so an
# answer may be several words, and "; touch p1" runs touch); with
# --safe-answers every answer reaches the shell as one literal word: no
# typed ";", "$(...)", backquote, quote or "|" is ever taken as shell syntax.
# A line break cannot be typed into an answer (Enter ends it; Ctrl-J is
# refused), so it never splits a command in either mode.
# The safe-mode checks need a talvern that reads TALVERN_SAFE_ANSWERS; with
# an older one they are skipped (exit code 77 when everything else passed).
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
start_check answers "$1" "$2" talvern dreskal talvern-run
menu="$work/menu"
target="$work/target"   # where the cycle starts and the commands run
mkdir -p "$menu" "$target" "$work/tmp" "$work/nowhere"

cat >"$menu/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "ANSWERS TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
"Echo the answer"
"Writes the answer between brackets."
**
printf '[%s]\n' $1"Answer? " >out
touch done
**
SOURCE
compile_menu_or_stop "$menu"

start_shell answers "$target" "TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t answers; }

# The hostile answers, each with the file it would make if it were run as
# shell text (none for the quotes, which break the command instead).
answers=(
  '; touch p1'
  '$(touch p2)'
  '`touch p3`'
  'x | touch p4'
  "it's \"quoted\""
)
made=(p1 p2 p3 p4 '')

# Chooses the entry, types an answer (keys for tmux send-keys -l, with
# C-j typed where the answer holds "^J"), waits for the commands to finish;
# sets $out to the file the command wrote (or empty).
answer_with() {  # answer
  rm -f "$target/out" "$target/done" "$target"/p?
  tmux_ send-keys -t answers Enter
  if ! wait_for_pane answers -F "Answer?" 5; then
    fail "the prompt did not appear"
    out=''
    return
  fi
  sleep 0.2
  local rest=$1 part
  while :; do
    part=${rest%%^J*}
    [ -n "$part" ] && tmux_ send-keys -t answers -l -- "$part"
    [ "$part" = "$rest" ] && break
    tmux_ send-keys -t answers C-j
    rest=${rest#*^J}
  done
  sleep 0.2
  tmux_ send-keys -t answers Enter
  # The commands finish, or (a command line that the answer broke) the
  # failure line waits for Enter.
  wait_until 5 finished || fail "the commands did not finish for the answer $1"
  out=$(cat "$target/out" 2>/dev/null)
  sleep 0.3
  if screen | grep -qF "press Enter for the menu"; then tmux_ send-keys -t answers Enter; fi
  wait_for_pane answers -F "Main Menu" 5 || fail "the menu did not come back after the answer $1"
  sleep 0.5
}

finished() { [ -e "$target/done" ] || screen | grep -qF "press Enter for the menu"; }

run_mode() {  # mode launcher-words...
  local mode=$1 i
  shift
  tmux_ send-keys -t answers "clear; '$launcher' --menu-dir '$menu' $*; echo \"EXIT=\$?\"" Enter
  wait_for_pane answers -F "Main Menu" 8 || { fail "$mode: the menu did not come up"; screen; exit 1; }
  sleep 0.5
  for i in "${!answers[@]}"; do
    answer_with "${answers[$i]}"
    if [ "$mode" = default ]; then
      # As typed: shell text is shell text.
      if [ -n "${made[$i]}" ]; then
        [ -e "$target/${made[$i]}" ] || fail "default mode: the answer ${answers[$i]} was not taken as shell text"
      else
        [ "$out" = "[${answers[$i]}]" ] && fail "default mode: the quotes of ${answers[$i]} were not taken as shell quotes"
      fi
    else
      [ "$out" = "[${answers[$i]}]" ] || fail "safe answers: ${answers[$i]} reached the command as \"$out\""
      if [ -n "$(ls "$target"/p? 2>/dev/null)" ]; then
        fail "safe answers: ${answers[$i]} ran shell text ($(ls "$target"/p?))"
      fi
    fi
  done
  # Ctrl-J inside an answer is refused with a beep, not a line break.
  answer_with 'a^Jb'
  [ "$out" = "[ab]" ] || fail "$mode: an answer typed with Ctrl-J reached the command as \"$out\""
  tmux_ send-keys -t answers Escape
  wait_for_pane answers -E 'EXIT=[0-9]' 5 || fail "$mode: Escape did not end the cycle"
  [ "$failures" -eq 0 ] && pass "$mode mode: every hostile answer as expected"
}

run_mode default
skipped=0
if grep -q TALVERN_SAFE_ANSWERS "$build/talvern"; then
  run_mode safe --safe-answers
else
  echo "skipped: this talvern does not read TALVERN_SAFE_ANSWERS yet, so the safe-answers checks cannot run"
  skipped=1
fi

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
if [ "$skipped" -eq 1 ]; then
  echo "launcher_answers: default mode passed; safe-answers checks skipped"
  exit 77
fi
echo "launcher_answers: all checks passed"
exit 0
