#!/usr/bin/env bash
# The menu cycle in a real terminal: talvern-run starts the menu, a command
# with a prompt is chosen in a submenu, the answer is typed, the commands run
# in /bin/sh, the menu comes back in the same submenu, a second choice starts
# again in the directory of the start, and Escape gives the shell back with
# the terminal as it was. Two cycles at once keep their batch files apart.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
start_check cycle "$1" "$2" talvern dreskal talvern-run

target="$work/target"      # where the commands make their files
private="$work/tmp"        # TMPDIR of the cycles: their private directories
menu="$work/menu"          # the menu's directory, where the cycle starts
mkdir -p "$target" "$private" "$menu"

# ---- The launcher's reading of batch files, with a stand-in menu program --
# The stand-in writes the batch file prepared for its n-th run and ends with
# 0, or ends with 1 when none is prepared; it notes its arguments, its
# working directory and whether it sees TALVERN.DAT.
fake="$work/fake"
mkdir -p "$fake/bin" "$fake/start"
cp "$launcher" "$fake/bin/talvern-run"
cat >"$fake/bin/talvern" <<'STANDIN'
#!/bin/sh
n=$(($(cat "$STATE/count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STATE/count"
printf '%s\n' "$*" >>"$STATE/args"
printf '%s\n' "$PATH" >>"$STATE/path"
pwd >>"$STATE/cwd"
if [ -e TALVERN.DAT ]; then echo yes >>"$STATE/dat"; else echo no >>"$STATE/dat"; fi
if [ -f "$STATE/batch$n" ]; then
  cp "$STATE/batch$n" "./$(cat "$STATE/name$n")"
  exit 0
fi
exit 1
STANDIN
chmod +x "$fake/bin/talvern"
echo data >"$fake/start/TALVERN.DAT"

# Runs the stand-in cycle with prepared batch files "name:lines" (lines
# separated by |, each ended with CR LF in the file); sets $out and $code.
run_fake() {
  local state="$fake/state" n=0 item name lines
  rm -rf "$state" "$fake/start/ran"* "$fake/start/sub"
  mkdir -p "$state" "$fake/start/sub"
  for item in "$@"; do
    n=$((n + 1))
    name=${item%%:*}
    lines=${item#*:}
    printf '%s' "$name" >"$state/name$n"
    printf '%s\r\n' "Echo off" >"$state/batch$n"
    local IFS='|'
    for line in $lines; do printf '%s\r\n' "$line" >>"$state/batch$n"; done
    unset IFS
  done
  out=$(cd "$fake/start" && PATH="sub:$PATH" STATE="$state" TMPDIR="$private" \
    "$fake/bin/talvern-run" -x 2>&1 </dev/null)
  code=$?
}

run_fake "MENUSUB1.BAT:echo one >ran1|echo \"\$PATH\" >ran-path|cd sub|pwd >../ran-pwd|talvern 03 -x -2|IF NOT ERRORLEVEL 1 MENUSUB2" \
  "MENUSUB2.BAT:  pwd >ran2|talvern -s -1|IF NOT ERRORLEVEL 1 MENUSUB1"
[ "$code" = 1 ] || fail "stand-in cycle ended with $code, not 1: $out"
[ -f "$fake/start/ran1" ] || fail "the first batch file's command did not run"
[ "$(cat "$fake/start/ran-pwd" 2>/dev/null)" = "$fake/start/sub" ] || fail "a cd did not carry to the next line"
[ "$(cat "$fake/start/ran2" 2>/dev/null)" = "$fake/start" ] || fail "the next submission did not start in the start directory"
[ "$(tr '\n' '/' <"$fake/state/args")" = "-x/03 -x -2/-s -1/" ] ||
  fail "arguments of the runs: $(tr '\n' '/' <"$fake/state/args")"
[ "$(sort -u "$fake/state/dat")" = yes ] || fail "the menu program did not see TALVERN.DAT"
case "$(head -n1 "$fake/state/path")" in
  "$fake/start/sub:"*) ;;
  *) fail "a relative PATH entry was not taken from the start directory: $(head -n1 "$fake/state/path")" ;;
esac
case "$(cat "$fake/start/ran-path" 2>/dev/null)" in
  "sub:"*) ;;
  *) fail "the commands did not get the user's PATH" ;;
esac
case "$(head -n1 "$fake/state/cwd")" in
  "$private"/talvern-run.*) ;;
  *) fail "the menu program ran in $(head -n1 "$fake/state/cwd"), not in a private directory" ;;
esac
[ "$(sort -u "$fake/state/cwd" | wc -l)" = 1 ] || fail "one cycle used more than one working directory"

# Restart and chain lines are data: anything else stops the cycle and runs nothing.
# The marks are made by absolute path, so a command run in whatever
# directory (the private one included, which goes at the end) is seen.
for bad in "talvern -s -2; touch $work/ran-bad|IF NOT ERRORLEVEL 1 MENUSUB2" \
  "talvern \$(touch $work/ran-bad) -2|IF NOT ERRORLEVEL 1 MENUSUB2" \
  "talvern 3 -s -2|IF NOT ERRORLEVEL 1 MENUSUB2" \
  "talvern -s -2|IF NOT ERRORLEVEL 1 MENUSUB1" \
  "talvern -s -2|IF NOT ERRORLEVEL 1 MENUSUB2 & touch $work/ran-bad" \
  "talvern -s -2"; do
  rm -f "$work/ran-first" "$work/ran-bad"
  run_fake "MENUSUB1.BAT:touch $work/ran-first|$bad"
  [ "$code" = 1 ] || fail "a batch file ending \"$bad\" did not stop the cycle"
  [ -e "$work/ran-first" ] && fail "commands ran from a batch file ending \"$bad\""
  [ -e "$work/ran-bad" ] && fail "shell text of \"$bad\" was run"
  [ -n "$out" ] || fail "no message for a batch file ending \"$bad\""
  [ "$(wc -l <"$fake/state/args")" = 1 ] || fail "the menu was started again after \"$bad\""
done
# A missing batch file after exit code 0.
rm -f "$work/ran-first"
run_fake "MENUSUB2.BAT:touch $work/ran-first|talvern -s -2|IF NOT ERRORLEVEL 1 MENUSUB2"
[ "$code" = 1 ] || fail "a missing batch file did not stop the cycle"
[ -e "$work/ran-first" ] && fail "a stale batch file was run"
left=$(find "$private" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the stand-in cycles left $left files in their temporary area"

# ---- The menu ------------------------------------------------------------
cat >"$menu/TALVERN.TXT" <<SOURCE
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
"Makes a file of the name you give."
**
cd $target
touch \$1"File name? "
readlink /proc/\$\$/exe > \$1.shell
**
"Where am I"
"Writes the directory it starts in."
** pwd > $target/where.txt **
}
SOURCE
compile_menu "$menu" TALVERN.TXT
if [ ! -f "$menu/TALVERN.DAT" ]; then
  echo "FAIL: the menu compiler wrote no TALVERN.DAT"
  cat "$menu/dreskal.out"
  exit 1
fi

# ---- The terminal --------------------------------------------------------
start_shell cycle "$menu" "TMPDIR='$private'"
screen() { tmux_ capture-pane -p -t "${1:-cycle}"; }
wait_for() { wait_for_pane "${3:-cycle}" -F "$1" "${2:-5}"; }  # text, seconds, session
wait_for_file() { wait_until "${2:-5}" test -e "$1"; }  # path, seconds
# Text at a 1-based row and column.
text_at() {
  screen | PYTHONIOENCODING=utf-8 python3 -c 'import sys
rows = sys.stdin.read().split("\n")
row, column, width = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
line = rows[row - 1] if row <= len(rows) else ""
print(line[column - 1:column - 1 + width])' "$1" "$2" "${#3}"
}

sleep 0.3
tmux_ send-keys -t cycle "'$launcher'; echo \"EXIT=\$?\"" Enter
if ! wait_for "Main Menu" 5; then
  fail "the menu did not come up"
  screen
  exit 1
fi
sleep 0.5

# The cycle's private directory: one, mode 0700.
mapfile -t dirs < <(find "$private" -mindepth 1 -maxdepth 1 -type d -name 'talvern-run.*')
if [ "${#dirs[@]}" -ne 1 ]; then
  fail "expected one private directory, found ${#dirs[@]}"
else
  mode=$(stat -c %a "${dirs[0]}")
  [ "$mode" = 700 ] || fail "private directory has mode $mode, not 700"
fi

# Into the submenu and choose "Make a file".
tmux_ send-keys -t cycle Down
sleep 0.3
tmux_ send-keys -t cycle Right
if ! wait_for "Make a file" 5; then
  fail "the submenu did not open"
  screen
  exit 1
fi
sleep 0.5
tmux_ send-keys -t cycle Enter
if ! wait_for "File name?" 5; then
  fail "the prompt did not appear"
  screen
  exit 1
fi
sleep 0.2
tmux_ send-keys -t cycle -l "made-by-menu.txt"
sleep 0.2
tmux_ send-keys -t cycle Enter

# The commands ran in /bin/sh, the cd carried to the next line.
if wait_for_file "$target/made-by-menu.txt" 5; then
  shell=$(cat "$target/made-by-menu.txt.shell" 2>/dev/null)
  expected=$(readlink -f /bin/sh)
  [ "$shell" = "$expected" ] || fail "the commands ran in \"$shell\", not in /bin/sh ($expected)"
else
  fail "the command did not make the file named by the answer"
  ls -la "$target"
fi

# The menu comes back in the same submenu.
sleep 0.5
if ! wait_for "Make a file" 5; then
  fail "the menu did not come back in the submenu"
  screen
else
  sleep 0.5
  [ "$(text_at 7 31 "Make a file")" = "Make a file" ] ||
    fail "the submenu's first entry is not at row 7, column 31 after the restart"
  [ "$(text_at 8 31 "Where am I")" = "Where am I" ] ||
    fail "the submenu's second entry is not at row 8 after the restart"
fi

# A second cycle at the same time, in another terminal: its own directory.
start_shell second "$menu" "TMPDIR='$private'"
sleep 0.3
tmux_ send-keys -t second "'$launcher'; echo \"EXIT=\$?\"" Enter
if wait_for "Main Menu" 5 second; then
  mapfile -t dirs < <(find "$private" -mindepth 1 -maxdepth 1 -type d -name 'talvern-run.*')
  [ "${#dirs[@]}" -eq 2 ] || fail "two cycles at once should have two private directories, not ${#dirs[@]}"
  tmux_ send-keys -t second Enter   # "Plain": echo hello, written into its own directory
  sleep 1
  wait_for "Main Menu" 5 second || fail "the second cycle's menu did not come back"
  tmux_ send-keys -t second Escape
  wait_for "EXIT=0" 5 second || fail "Escape did not end the second cycle"
else
  fail "the second cycle did not start"
fi

# The next choice starts again in the directory of the start, whatever the
# last submission's cd did.
tmux_ send-keys -t cycle Down
sleep 0.3
tmux_ send-keys -t cycle Enter
if wait_for_file "$target/where.txt" 5; then
  sleep 0.2
  where=$(cat "$target/where.txt")
  [ "$where" = "$menu" ] || fail "the commands started in $where, not in $menu"
else
  fail "the second choice did not run"
fi
wait_for "Where am I" 5 || fail "the menu did not come back after the second choice"
sleep 0.5

# Escape ends the cycle and gives the shell back.
tmux_ send-keys -t cycle Escape
if ! wait_for "EXIT=" 5; then
  fail "Escape did not end the cycle"
  screen
else
  code=$(screen | grep -o 'EXIT=[0-9][0-9]*' | head -n1 | cut -d= -f2)
  [ "$code" = 0 ] || fail "the cycle ended with $code after Escape, not 0"
fi
screen | grep -qF -- "╔" && fail "the menu screen is still standing after the cycle ended"
check_terminal_given_back cycle
# The shell is there again: it runs what is typed.
tmux_ send-keys -t cycle "echo back-in-\$((6 * 7))" Enter
wait_for "back-in-42" 5 || fail "the shell does not run commands after the cycle"

# The private directories are gone.
left=$(find "$private" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
echo "cycle: all checks passed"
exit 0
