#!/usr/bin/env bash
# dreskal.exe's messages under wine in a terminal: the warning of a UTF-8
# source shows its characters in the console ("é", not the bytes in the
# console's code page), and the same message sent to a file keeps its UTF-8
# bytes. Skipped where wine or mingw-w64 is missing.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"
. "$source_dir/tests/e2e/windows_lib.bash"

start_windows_check talvern-e2e-windows-messages talvern-windows-messages

menu="$work/menu"
mkdir -p "$menu"
cp "$win_bin/dreskal.exe" "$menu/"
printf '%s\n' 'CURSOR_TXT = "x"' 'THE_TITLE = "T"' 'VERSION = "V"' 'MENU_TITLE = "M"' \
  '"Café"' '"Déjà vu, 20 €"' '** echo hi **' >"$menu/TALVERN.TXT"
warning='Non-ASCII text at line 6: "é" as "e", "à" as "a", "€" as "EUR"'

start_wine_shell messages "$menu" 100 30
sleep 0.3
tmux_ send-keys -t messages "wine cmd /c dreskal TALVERN.TXT; wine cmd /c 'dreskal TALVERN.TXT >out.txt'; echo \"FINISHED-\$((1 + 1))\"" Enter
wait_for_pane messages -F FINISHED-2 30 || fail "dreskal.exe did not end"
tmux_ capture-pane -p -t messages >"$work/screen"
grep -qF "$warning" "$work/screen" ||
  fail "the console does not show the characters: $(grep -a 'Non-ASCII' "$work/screen")"
tr -d '\r' <"$menu/out.txt" | grep -qF "$warning" ||
  fail "the file does not hold the UTF-8 bytes: $(grep -a 'Non-ASCII' "$menu/out.txt" | od -An -c)"
grep -qF "$(printf 'caf\xc3\xa9')" "$work/screen" && fail "the screen shows a raw byte form"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all checks of dreskal.exe's messages passed"
