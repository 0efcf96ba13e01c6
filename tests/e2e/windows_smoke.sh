#!/usr/bin/env bash
# The Windows programs under wine, quickly: dreskal.exe builds the same
# TALVERN.DAT as the Linux compiler, replaces an existing one and ends its
# lines with CR LF; talvern.exe says that TALVERN.DAT is missing in CR LF
# lines with exit code 1, finds it along a PATH of ";"-separated entries,
# draws the menu in a console, takes the date form from the user's locale,
# takes Ctrl-C as a key, leaves on Escape with exit code 1, and refuses a
# console narrower than 80 columns. Skipped where wine or mingw-w64 is missing.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
dreskal="$build/dreskal"
. "$source_dir/tests/e2e/lib/tmux.bash"
. "$source_dir/tests/e2e/windows_lib.bash"

require_wine_and_mingw
require_windows_build
require_tmux_and_programs "$dreskal"
start_private_tmux talvern-e2e-windows talvern-windows
work=$(cd "$work" && pwd -P)
build_windows_programs
start_wine_prefix

menus="$work/drive/menus" # where TALVERN.DAT is, a directory of PATH
elsewhere="$work/start"   # where the menu program is started
linux="$work/linux"       # the Linux compiler's build of the same source
mkdir -p "$menus" "$elsewhere" "$linux"

# A menu without a date format and clock form: the locale gives them.
write_source() {  # directory title
  cat >"$1/TALVERN.TXT" <<SOURCE
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "$2"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
"Plain"
"Says hello."
** echo hello **
"Tools"
"Things that make files."
{
"Make a file"
"Writes the word you give into a file."
**
echo \$1"Word? ">answer.txt
**
}
SOURCE
}

# ---- The compiler ----------------------------------------------------------
for title in "FIRST BUILD" "SECOND BUILD"; do
  write_source "$menus" "$title"
  write_source "$linux" "$title"
  (cd "$linux" && "$dreskal" TALVERN.TXT >/dev/null 2>&1) || fail "the Linux compiler failed on \"$title\""
  # The second build replaces the first one's TALVERN.DAT.
  (cd "$menus" && wine "$win_bin/dreskal.exe" TALVERN.TXT >dreskal.out 2>&1)
  code=$?
  [ "$code" = 0 ] || fail "dreskal.exe ended with $code on \"$title\": $(tr -d '\r' <"$menus/dreskal.out")"
  cmp -s "$menus/TALVERN.DAT" "$linux/TALVERN.DAT" ||
    fail "dreskal.exe's TALVERN.DAT of \"$title\" differs from the Linux compiler's"
done
all_lines_end_crlf "$menus/dreskal.out" || fail "dreskal.exe's messages do not end their lines with CR LF"
grep -q "Final file size" "$menus/dreskal.out" || fail "dreskal.exe did not report the data file"
leftovers=$(find "$menus" -name '.dreskal-*' -o -name 'TALVERN.$$$' | wc -l)
[ "$leftovers" -eq 0 ] || fail "dreskal.exe left $leftovers temporary files"

# ---- No data file ------------------------------------------------------------
(cd "$elsewhere" && wine "$win_bin/talvern.exe" >missing.out 2>&1 </dev/null)
code=$?
[ "$code" = 1 ] || fail "talvern.exe without TALVERN.DAT ended with $code, not 1"
expected=$(printf '\r\nCan'"'"'t find TALVERN.DAT\r\n\a' | od -An -c)
[ "$(od -An -c <"$elsewhere/missing.out")" = "$expected" ] ||
  fail "the missing-file message is not in CR LF lines: $(od -An -c <"$elsewhere/missing.out")"

# ---- The menu, found along PATH ------------------------------------------------
# The date as the user's settings give it: day, month and year with dots.
wine reg add 'HKCU\Control Panel\International' /v sShortDate /d 'dd.MM.yyyy' /f >/dev/null 2>&1 ||
  fail "could not set the user's date format"
# Drive M: holds the menu's directory and nothing else of the test, so that
# only an entry taken whole up to its ";" names it.
ln -s "$work/drive" "$WINEPREFIX/dosdevices/m:"
cat >"$elsewhere/SEARCH.BAT" <<BATCH
@ECHO OFF
SET PATH=C:\\NOWHERE;;M:\\menus
$(windows_name "$win_bin/talvern.exe")
ECHO EXIT=%ERRORLEVEL%
BATCH
start_wine_shell menu "$elsewhere" 80 25
screen() { tmux_ capture-pane -p -t "${1:-menu}"; }
tmux_ send-keys -t menu "wine cmd /c SEARCH.BAT; echo SHELL=\$?" Enter
if ! wait_for_pane menu -F "Main Menu" 20; then
  fail "the menu did not come up from the data file along PATH"
  screen
  exit 1
fi
wait_for_pane menu -F "SECOND BUILD" 2 || fail "the menu does not show the data file's title"
# The frame's corners and lines are code page 437 glyphs.
screen | head -n1 | grep -q '^╔═*╗$' || fail "the top row is not the double frame line: $(screen | head -n1)"
# The menu writes each date field without a leading zero and the year as its
# last two digits, also without one (4 January 2027 is 4.1.27, 2005 is 5),
# with a blank before the date and two after it. The screen is read first
# and the clock after it, so that the date shown is today's or, just after
# midnight, the one of a minute ago.
shown_date() {  # seconds since 1970
  local day month year
  read -r day month year < <(date -d "@$1" '+%-d %-m %Y')
  printf ' %d.%d.%d  ' "$day" "$month" $((year % 100))
}
title_row=$(screen | sed -n 2p)
now=$(date +%s)
today=$(shown_date "$now")
before=$(shown_date $((now - 60)))
printf '%s\n' "$title_row" | grep -qF -e "$today" -e "$before" ||
  fail "the date is not in the locale's form '$today': $title_row"
sleep 0.3
tmux_ send-keys -t menu Escape
wait_for_pane menu -F "EXIT=1" 10 || fail "Escape did not end the menu with exit code 1"
wait_for_pane menu -F "SHELL=1" 10 || fail "cmd.exe did not end with the batch file's exit code"
[ -e "$elsewhere/MENUSUB1.BAT" ] && fail "Escape wrote a batch file"

# ---- Ctrl-C -----------------------------------------------------------------------
# Ctrl-Break checking is off while the menu runs, so Ctrl-C ends nothing.
# (Under wine in a terminal Ctrl-C reaches the program as a control event
# whatever the console mode, so this is the control handler's doing; a
# cmd.exe in between would take the event for itself.)
start_wine_shell direct "$menus" 80 25
tmux_ send-keys -t direct "wine '$win_bin/talvern.exe'; echo EXIT=\$?" Enter
if wait_for_pane direct -F "Main Menu" 20; then
  sleep 0.5
  tmux_ send-keys -t direct C-c
  sleep 1
  pane_shows direct -F "Main Menu" || fail "Ctrl-C ended the menu"
  tmux_ send-keys -t direct Escape
  wait_for_pane direct -F "EXIT=1" 10 || fail "Escape after Ctrl-C did not end the menu with 1"
else
  fail "the menu did not come up from its own directory"
fi

# ---- A console too small ----------------------------------------------------------
start_wine_shell narrow "$elsewhere" 79 25
tmux_ send-keys -t narrow "wine cmd /c SEARCH.BAT" Enter
wait_for_pane narrow -F "at least 80 columns and 25 lines" 20 ||
  fail "a console of 79 columns got no clear message: $(screen narrow)"
wait_for_pane narrow -F "EXIT=1" 5 || fail "the menu in a console too small did not end with 1"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows smoke checks passed"
