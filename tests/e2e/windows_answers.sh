#!/usr/bin/env bash
# Safe answers on Windows, under wine in a terminal: with
# TALVERN_SAFE_ANSWERS=1 the real talvern.exe writes hostile answers (& | <
# > ( ) %PATH% and breakouts of quotes) into MENUSUB1.BAT and MENUSUB2.BAT,
# outside quotes and inside the menu's own quotes, and wine's cmd.exe runs
# them: a program that writes the arguments it got receives each answer
# exactly as typed, echo the answer in its quotes, and nothing else runs.
# The keys " ^ and ! beep and stay out of the answer; a command that reads
# its text again (CALL) is refused with a message and no batch file.
# Skipped where wine or mingw-w64 is missing.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"
. "$source_dir/tests/e2e/windows_lib.bash"

start_windows_check talvern-e2e-windows-answers talvern-windows-answers
if [ ! -f "$win_bin/show_args.exe" ]; then
  echo "the cross build has no show_args.exe (no GoogleTest sources): skipped"
  exit 77
fi

installed="$work/menu-programs"  # the folder on PATH
menu="$work/menu"                # where the user starts the menu
mkdir -p "$installed" "$menu"
cp "$win_bin/talvern.exe" "$win_bin/dreskal.exe" "$win_bin/show_args.exe" \
  "$source_dir/examples/MENU.BAT" "$installed/"

# The answers typed at the prompts 1 to 8; the ninth is typed with " ^ and !
# among its keys, which are refused.
answers=(
  'a & echo X'
  '%PATH%'
  '(x)|y>z<w'
  'C:\dir\'
  'a & echo PWNED>pwned.txt'
  '50% %~dp0 %1'
  ')&echo PWNED>pwned.txt&('
  'x|echo PWNED>pwned.txt'
)
typed_ninth='q"u^o!te'
ninth='quote'

{
  cat <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "ANSWERS TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
"Outside"
"Answers outside quotes."
**
SOURCE
  for i in 1 2 3 4 5 6 7 8 9; do echo "show_args o$i.txt \$$i\"Answer $i? \""; done
  echo 'echo $1>echo1.txt'
  echo 'echo done>done1.txt'
  cat <<'SOURCE'
**
"Inside"
"Answers inside quotes."
**
SOURCE
  for i in 1 2 3 4 5 6 7 8 9; do echo "show_args i$i.txt \"[\$$i\"Answer $i? \"]\""; done
  echo 'echo "[$1]">echo2.txt'
  echo 'echo done>done2.txt'
  cat <<'SOURCE'
**
"Reread"
"CALL reads its text again."
** call :nowhere $1"Answer? " **
SOURCE
} >"$menu/TALVERN.TXT"

compile_under_wine "$menu" "$installed"

start_wine_shell answers "$menu" 80 25 "WINEPATH='$(windows_name "$installed")'" TALVERN_SAFE_ANSWERS=1
screen() { tmux_ capture-pane -p -t answers; }
wait_for() { wait_for_pane answers -F "$1" "${2:-10}"; }
give_up() {  # message
  fail "$1"
  screen
  exit 1
}
# Types the answers of one entry's nine prompts.
answer_prompts() {
  local i
  for i in 1 2 3 4 5 6 7 8; do
    wait_for "Answer $i?" || give_up "prompt $i did not appear"
    sleep 0.1
    tmux_ send-keys -t answers -l "${answers[i - 1]}"
    tmux_ send-keys -t answers Enter
  done
  wait_for "Answer 9?" || give_up "prompt 9 did not appear"
  sleep 0.1
  tmux_ send-keys -t answers -l "$typed_ninth"
  tmux_ send-keys -t answers Enter
}
# Whether a file holds exactly this text.
holds() {  # file what text
  printf '%s' "$3" >"$work/expected"
  cmp -s "$1" "$work/expected" || fail "$2: $(od -An -c <"$1" 2>/dev/null | tr -s ' ')"
}

sleep 0.3
tmux_ send-keys -t answers "wine cmd /c MENU.BAT; echo \"EXIT=\$?\"" Enter
wait_for "Main Menu" 20 || give_up "MENU.BAT did not bring the menu up"
sleep 0.5

# CALL: refused before any prompt, nothing written, the menu stays.
tmux_ send-keys -t answers Down
sleep 0.2
tmux_ send-keys -t answers Down
sleep 0.2
tmux_ send-keys -t answers Enter
wait_for "cannot be quoted safely" || give_up "the CALL entry was not refused with a message"
pane_shows answers -F "Answer?" && fail "the CALL entry asked its question"
[ -e "$menu/MENUSUB1.BAT" ] && fail "the refused entry wrote MENUSUB1.BAT"
tmux_ send-keys -t answers Space
sleep 0.5
pane_shows answers -F "Main Menu" || give_up "the menu did not stay after the refusal"

# Outside quotes, through MENUSUB1.BAT.
tmux_ send-keys -t answers Up
sleep 0.2
tmux_ send-keys -t answers Up
sleep 0.2
tmux_ send-keys -t answers Enter
answer_prompts
wait_until 20 test -e "$menu/done1.txt" || give_up "MENUSUB1.BAT did not run to its end"
for i in 1 2 3 4 5 6 7 8; do
  holds "$menu/o$i.txt" "outside quotes, answer $i (${answers[i - 1]})" "${answers[i - 1]}"$'\n'
done
holds "$menu/o9.txt" "outside quotes, the answer typed with refused keys" "$ninth"$'\n'
holds "$menu/echo1.txt" "echo of the reused answer" "\"a & echo X\""$'\r\n'
tr -d '\r' <"$menu/MENUSUB1.BAT" | sed -n 2p | grep -qxF 'show_args o1.txt "a & echo X"' ||
  fail "MENUSUB1.BAT's first command: $(sed -n 2p "$menu/MENUSUB1.BAT")"
tr -d '\r' <"$menu/MENUSUB1.BAT" | sed -n 3p | grep -qxF 'show_args o2.txt "%%PATH%%"' ||
  fail "MENUSUB1.BAT's second command: $(sed -n 3p "$menu/MENUSUB1.BAT")"

# Inside the menu's quotes, through MENUSUB2.BAT.
sleep 1
wait_for "Main Menu" 20 || give_up "the menu did not come back"
sleep 1
tmux_ send-keys -t answers Down
sleep 0.2
tmux_ send-keys -t answers Enter
answer_prompts
wait_until 20 test -e "$menu/done2.txt" || give_up "MENUSUB2.BAT did not run to its end"
for i in 1 2 3 4 5 6 7 8; do
  holds "$menu/i$i.txt" "inside quotes, answer $i (${answers[i - 1]})" "[${answers[i - 1]}]"$'\n'
done
holds "$menu/i9.txt" "inside quotes, the answer typed with refused keys" "[$ninth]"$'\n'
holds "$menu/echo2.txt" "echo of the reused answer in quotes" "\"[a & echo X]\""$'\r\n'

[ -e "$menu/pwned.txt" ] && fail "an answer ran a command of its own"
[ -e "$menu/X" ] && fail "an answer ran a command of its own"

sleep 1
wait_for "Main Menu" 20 || give_up "the menu did not come back after the second choice"
sleep 1
tmux_ send-keys -t answers Escape
wait_for "EXIT=1" 20 || give_up "Escape did not end the cycle with exit code 1"
pane_shows answers -F "ECHO is" && fail "a command of an answer ran"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows safe answer checks passed"
