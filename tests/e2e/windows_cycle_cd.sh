#!/usr/bin/env bash
# The Windows cycle when a command changes the folder, under wine in a
# terminal: MENU.BAT is started in the menu's folder; a command that goes to
# another drive's folder (cd /d C:\windows) and one that goes up (cd ..) are
# chosen; each time the menu comes back, writes its batch file in the menu's
# folder and nowhere else, and the next choice's commands start in the
# menu's folder again. After Escape no batch file and no folder of the cycle
# is left, and cmd.exe is back in the menu's folder. Skipped where wine or
# mingw-w64 is missing.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"
. "$source_dir/tests/e2e/windows_lib.bash"

start_windows_check talvern-e2e-windows-cd talvern-windows-cd

installed="$work/menu-programs"  # the folder on PATH
menu="$work/menu"                # where the user starts the menu
mkdir -p "$installed" "$menu"
cp "$win_bin/talvern.exe" "$win_bin/dreskal.exe" "$source_dir/examples/MENU.BAT" "$installed/"
windows_dir="$WINEPREFIX/drive_c/windows"

cat >"$menu/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "FOLDER TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
"Away"
"Goes to the Windows folder."
**
cd /d C:\windows
cd >away.txt
**
"Where"
"Writes the folder it starts in."
**
cd >where.txt
**
"Up"
"Goes to the parent folder."
**
cd ..
cd >up.txt
**
SOURCE

compile_under_wine "$menu" "$installed"

start_wine_shell cd "$menu" 80 25 "WINEPATH='$(windows_name "$installed")'"
screen() { tmux_ capture-pane -p -t cd; }
wait_for() { wait_for_pane cd -F "$1" "${2:-10}"; }
wait_for_file() { wait_until "${2:-10}" test -e "$1"; }
give_up() {  # message
  fail "$1"
  screen
  exit 1
}
# The one line of a file that a command wrote, without its CR LF.
line_of() { tr -d '\r\n' <"$1"; }
# Batch files of the cycle anywhere but in the menu's folder.
stray_batch_files() {
  find "$work" "$windows_dir" -maxdepth 1 -iname 'MENUSUB*.BAT' 2>/dev/null
}
# Chooses the main-menu entry `downs` places below the first.
choose() {  # downs
  local i
  for ((i = 0; i < $1; i++)); do
    tmux_ send-keys -t cd Down
    sleep 0.3
  done
  tmux_ send-keys -t cd Enter
}
# After a choice's commands have run: the menu wrote its batch file in its
# folder and nowhere else, and it comes back.
back_in_menu() {  # after-what batch-file
  [ -f "$menu/$2" ] || fail "for $1 the menu wrote no $2 in its folder"
  [ -z "$(stray_batch_files)" ] || fail "after $1 a batch file stands outside the menu's folder: $(stray_batch_files)"
  sleep 1
  wait_for "Main Menu" 20 || give_up "the menu did not come back after $1"
  sleep 1
}

sleep 0.3
# The folder cmd.exe is in when MENU.BAT has ended goes to after.txt.
tmux_ send-keys -t cd "wine cmd /c 'MENU.BAT & cd >after.txt'; echo \"DONE\"" Enter
wait_for "Main Menu" 20 || give_up "MENU.BAT did not bring the menu up"
sleep 1

# To the Windows folder: the restart line runs there.
choose 0
wait_for_file "$windows_dir/away.txt" 20 || give_up "cd /d C:\\windows did not run"
[ "$(line_of "$windows_dir/away.txt")" = 'C:\windows' ] ||
  fail "the command did not run in C:\\windows: $(line_of "$windows_dir/away.txt")"
back_in_menu "cd /d C:\\windows" MENUSUB1.BAT

# The next choice starts in the menu's folder.
choose 1
wait_for_file "$menu/where.txt" 20 || give_up "the choice after cd /d did not run in the menu's folder"
[ "$(line_of "$menu/where.txt")" = "$(windows_name "$menu")" ] ||
  fail "the choice after cd /d started in $(line_of "$menu/where.txt")"
back_in_menu "the choice after cd /d" MENUSUB2.BAT

# Up to the parent folder, then Escape there.
choose 2
wait_for_file "$work/up.txt" 20 || give_up "cd .. did not run"
[ "$(line_of "$work/up.txt")" = "$(windows_name "$work")" ] ||
  fail "cd .. went to $(line_of "$work/up.txt")"
back_in_menu "cd .." MENUSUB1.BAT
tmux_ send-keys -t cd Escape
wait_for "DONE" 20 || give_up "Escape did not end the cycle"
sleep 0.5

[ -f "$menu/after.txt" ] || fail "cmd.exe is not back in the menu's folder after the cycle"
for file in MENUSUB1.BAT MENUSUB2.BAT; do
  [ -e "$menu/$file" ] && fail "$file is left in the menu's folder after Escape"
done
[ -z "$(stray_batch_files)" ] || fail "batch files are left: $(stray_batch_files)"
left=$(find "$WINEPREFIX/drive_c/users" -iname 'talvern-menu-*' 2>/dev/null)
[ -z "$left" ] || fail "the cycle's folder is left: $left"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all checks of the Windows cycle across folder changes passed"
