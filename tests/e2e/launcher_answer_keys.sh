#!/usr/bin/env bash
# A question in a real terminal under talvern-run: "café ü" typed in UTF-8
# reaches the command as typed, and Up at the same question in the same
# cycle brings the answer back; nothing of it is left once the cycle ends.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
start_check answer_keys "$1" "$2" talvern dreskal talvern-run
menu="$work/menu"
target="$work/target"
mkdir -p "$menu" "$target" "$work/tmp" "$work/nowhere"

cat >"$menu/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "ANSWER KEYS TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
"Echo the answer"
"Writes the answer between brackets."
**
echo [$1"Answer? "] >out
touch done
**
SOURCE
compile_menu_or_stop "$menu"

start_shell keys "$target" "TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t keys; }

# Chooses the entry, types the keys (send-keys arguments; "+" between two
# send-keys calls), then Enter, and waits for the command; sets $out to what
# it wrote.
answer_with() {  # send-keys arguments...
  rm -f "$target/out" "$target/done"
  tmux_ send-keys -t keys Enter
  wait_for_pane keys -F "Answer?" 5 || { fail "the question did not appear"; out=''; return; }
  sleep 0.2
  local keys=()
  for word in "$@" +; do
    if [ "$word" = + ]; then
      tmux_ send-keys -t keys "${keys[@]}"
      keys=()
    else
      keys+=("$word")
    fi
  done
  sleep 0.2
  tmux_ send-keys -t keys Enter
  wait_until 5 test -e "$target/done" || fail "the command did not finish"
  out=$(cat "$target/out" 2>/dev/null)
  wait_for_pane keys -F "Main Menu" 5 || fail "the menu did not come back"
  sleep 0.5
}

tmux_ send-keys -t keys "clear; '$launcher' --menu-dir '$menu'; echo \"EXIT=\$?\"" Enter
wait_for_pane keys -F "Main Menu" 8 || { fail "the menu did not come up"; screen; exit 1; }
sleep 0.5

answer_with -l -- 'café ü'
[ "$out" = '[café ü]' ] || fail "the answer café ü reached the command as \"$out\""
answer_with Up
[ "$out" = '[café ü]' ] || fail "Up did not bring back the answer (the command wrote \"$out\")"
answer_with -l -- 'naïve'
answer_with Up BSpace BSpace BSpace + -l -- 'ïf'
[ "$out" = '[naïf]' ] || fail "Backspace after Up gave \"$out\""

tmux_ send-keys -t keys Escape
wait_for_pane keys -F 'EXIT=0' 5 || fail "Escape did not end the cycle with 0"
left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycle left $left files in its temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
echo "launcher_answer_keys: all checks passed"
exit 0
