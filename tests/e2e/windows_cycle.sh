#!/usr/bin/env bash
# The menu cycle on Windows, under wine in a terminal, with no launcher:
# talvern.exe, dreskal.exe and MENU.BAT are installed in a folder on PATH;
# dreskal.exe compiles the menu; "cmd /c MENU.BAT" starts the menu; a
# command with a prompt is chosen in a submenu and the answer typed; cmd.exe
# runs the written MENUSUB1.BAT, whose command writes a file; its restart
# line brings the menu back in the same submenu; a second choice goes
# through MENUSUB2.BAT; Escape ends the menu with exit code 1, the chain
# stops and MENU.BAT removes both batch files. Skipped where wine or mingw-w64 is missing.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"
. "$source_dir/tests/e2e/windows_lib.bash"

start_windows_check talvern-e2e-windows-cycle talvern-windows-cycle

installed="$work/menu-programs"  # the folder on PATH
menu="$work/menu"                # where the user starts the menu
mkdir -p "$installed" "$menu"
cp "$win_bin/talvern.exe" "$win_bin/dreskal.exe" "$source_dir/examples/MENU.BAT" "$installed/"

cat >"$menu/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "CYCLE TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
"Plain"
"Says hello."
** echo hello **
"Tools"
"Things that make files."
{
"Make a file"
"Writes the word you give into a file."
**
echo $1"Word? ">answer.txt
**
"Where am I"
"Writes the directory it starts in."
**
cd >where.txt
**
}
SOURCE

# The compiler, found along PATH as the user would start it.
compile_under_wine "$menu" "$installed"

start_wine_shell cycle "$menu" 80 25 "WINEPATH='$(windows_name "$installed")'"
screen() { tmux_ capture-pane -p -t cycle; }
wait_for() { wait_for_pane cycle -F "$1" "${2:-10}"; }
wait_for_file() { wait_until "${2:-10}" test -e "$1"; }
# Whether a file holds exactly these lines, each ended with CR LF.
same_lines() {  # file what line...
  local file=$1 what=$2
  shift 2
  printf '%s\r\n' "$@" >"$work/expected"
  cmp -s "$file" "$work/expected" || fail "$what: $(od -An -c <"$file" 2>/dev/null | tr -s ' ')"
}
give_up() {  # message
  fail "$1"
  screen
  exit 1
}

sleep 0.3
tmux_ send-keys -t cycle "wine cmd /c MENU.BAT; echo \"EXIT=\$?\"" Enter
wait_for "Main Menu" 20 || give_up "MENU.BAT did not bring the menu up"
sleep 0.5
cursor() { tmux_ display -p -t cycle "$1"; }
[ "$(cursor '#{cursor_flag}')" = 0 ] || fail "the cursor shows over the menu"

# Into the submenu, choose "Make a file" and answer its prompt.
tmux_ send-keys -t cycle Down
sleep 0.3
tmux_ send-keys -t cycle Right
wait_for "Make a file" || give_up "the submenu did not open"
sleep 0.5
tmux_ send-keys -t cycle Enter
wait_for "Word?" || give_up "the prompt did not appear"
sleep 0.2
# The cursor shows at the prompt's line, after its text.
prompt_row=$(screen | grep -n 'Word?' | head -n1 | cut -d: -f1)
[ "$(cursor '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden at the prompt"
[ "$(cursor '#{cursor_y}')" = "$((prompt_row - 1))" ] ||
  fail "the cursor is on row $(cursor '#{cursor_y}'), not on the prompt's row $((prompt_row - 1))"
tmux_ send-keys -t cycle -l "typed-in-the-menu"
sleep 0.2
tmux_ send-keys -t cycle Enter

# cmd.exe runs MENUSUB1.BAT: its command writes the file, its restart line
# starts the menu again with the submenu open.
wait_for_file "$menu/answer.txt" 20 || give_up "the chosen command did not run"
same_lines "$menu/MENUSUB1.BAT" "MENUSUB1.BAT is not as written by the first run" \
  "Echo off" "echo typed-in-the-menu>answer.txt" "talvern 02 -s -2" "IF NOT ERRORLEVEL 1 MENUSUB2"
same_lines "$menu/answer.txt" "the command wrote the wrong answer" "typed-in-the-menu"
sleep 1
wait_for "Where am I" 20 || give_up "the menu did not come back in the submenu"
wait_for "Main Menu" 2 || fail "the menu came back without the main menu"
[ -e "$menu/MENUSUB2.BAT" ] && fail "MENUSUB2.BAT was written before a second choice"
sleep 1

# A second choice in the submenu: the restarted menu writes MENUSUB2.BAT.
tmux_ send-keys -t cycle Down
sleep 0.3
tmux_ send-keys -t cycle Enter
wait_for_file "$menu/where.txt" 20 || give_up "the second choice did not run"
same_lines "$menu/MENUSUB2.BAT" "MENUSUB2.BAT is not as written by the second run" \
  "Echo off" "cd >where.txt" "talvern 02 -s -1" "IF NOT ERRORLEVEL 1 MENUSUB1"
same_lines "$menu/where.txt" "the command did not run in the menu's directory" \
  "$(windows_name "$menu")"
sleep 1
wait_for "Where am I" 20 || give_up "the menu did not come back after the second choice"
sleep 1.5

# Escape, sent on its own: exit code 1, and the chain stops, so neither
# batch file runs again.
rm -f "$menu/answer.txt" "$menu/where.txt"
tmux_ send-keys -t cycle Escape
wait_for "EXIT=1" 20 || give_up "Escape did not end the cycle with exit code 1"
sleep 1
[ -e "$menu/answer.txt" ] && fail "MENUSUB1.BAT ran again after Escape"
[ -e "$menu/where.txt" ] && fail "MENUSUB2.BAT ran again after Escape"
# MENU.BAT removes both batch files when the cycle ends.
[ -e "$menu/MENUSUB1.BAT" ] && fail "MENUSUB1.BAT is left after Escape"
[ -e "$menu/MENUSUB2.BAT" ] && fail "MENUSUB2.BAT is left after Escape"
[ "$(tmux_ display -p -t cycle '#{cursor_flag}')" = 1 ] || fail "the cursor is left hidden"
# The terminal takes typed lines again.
tmux_ send-keys -t cycle "echo BACK-IN-THE-SHELL" Enter
wait_for "BACK-IN-THE-SHELL" 5 || fail "the shell does not take typed lines after the cycle"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows cycle checks passed"
