#!/usr/bin/env bash
# The Windows example menu (examples/windows/TALVERN.TXT) under wine in a
# terminal: dreskal.exe compiles it without a warning, MENU.BAT brings it
# up, its "Find a word" entry asks its two questions and cmd.exe's find
# shows the line, and Escape ends the cycle. Skipped where wine or mingw-w64
# is missing.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"
. "$source_dir/tests/e2e/windows_lib.bash"

start_windows_check talvern-e2e-windows-example talvern-windows-example

installed="$work/menu-programs"
menu="$work/menu"
mkdir -p "$installed" "$menu"
cp "$win_bin/talvern.exe" "$win_bin/dreskal.exe" "$source_dir/examples/MENU.BAT" "$installed/"
cp "$source_dir/examples/windows/TALVERN.TXT" "$menu/"
printf 'first line\r\nthe Needle line\r\nlast line\r\n' >"$menu/hay stack.txt"

(cd "$menu" && WINEPATH="$(windows_name "$installed")" wine cmd /c dreskal >dreskal.out 2>&1)
code=$?
[ "$code" -eq 0 ] || fail "dreskal.exe ended with $code on the example"
[ -f "$menu/TALVERN.DAT" ] || fail "dreskal.exe wrote no TALVERN.DAT"
if grep -qiE 'warning|error|expected|non-ascii' "$menu/dreskal.out"; then
  fail "dreskal.exe reports on the example:"
  tr -d '\r' <"$menu/dreskal.out"
fi
[ "$failures" -eq 0 ] || exit 1

start_wine_shell example "$menu" 80 25 "WINEPATH='$(windows_name "$installed")'"
wait_for() { wait_for_pane example -F "$1" "${2:-10}"; }
give_up() {  # message
  fail "$1"
  tmux_ capture-pane -p -t example
  exit 1
}
sleep 0.3
tmux_ send-keys -t example "wine cmd /c MENU.BAT; echo \"EXIT=\$?\"" Enter
wait_for "WINDOWS COMMAND MENU" 20 || give_up "MENU.BAT did not bring the example up"
sleep 0.5
tmux_ send-keys -t example Right
wait_for "Find a word" || give_up "the Files submenu did not open"
sleep 0.5
tmux_ send-keys -t example Down
sleep 0.3
tmux_ send-keys -t example Down
sleep 0.3
tmux_ send-keys -t example Enter
wait_for "Word to look for?" || give_up "the first question did not come"
tmux_ send-keys -t example -l "Needle"
tmux_ send-keys -t example Enter
wait_for "In which file?" || give_up "the second question did not come"
tmux_ send-keys -t example -l "hay stack.txt"
tmux_ send-keys -t example Enter
wait_for "the Needle line" 20 || give_up "find did not show the line"
tmux_ send-keys -t example Enter  # pause
sleep 1
wait_for "WINDOWS COMMAND MENU" 20 || give_up "the menu did not come back"
sleep 1.5
tmux_ send-keys -t example Escape
wait_for "EXIT=1" 20 || give_up "Escape did not end the cycle"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all checks of the Windows example passed"
