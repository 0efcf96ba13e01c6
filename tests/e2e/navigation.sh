#!/usr/bin/env bash
# The menu program in a real terminal: moves, a first-letter search, a
# submenu and back, and Escape, checked on what a person sees in the pane.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8  # character columns, not bytes, in the checks below

. "$(dirname "$0")/lib/tmux.bash"
start_check nav "$1" "$2" talvern dreskal

# ---- The menu source -----------------------------------------------------
# The example menu when it is there; otherwise a small menu of our own with
# the same shape: command entries, a submenu, shared initials.
if ! copy_example_menu "$work"; then
  cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Use the arrow keys to move the bar, RETURN to choose, ESC to leave"
THE_TITLE = "OFFICE MENU"
VERSION = "Version %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
DATE_FORMAT = ":/mdy"
"Letters", 2
"Writes and prints letters."
**
echo letters
**
"Utilities"
"Disk and file tools."
{
"Directory"
"Lists the directory."
** dir **
"Disk check"
"Checks the disk."
** chkdsk **
}
"Ledger"
"The accounts."
**
echo ledger
**
"Games"
"Something to play."
**
echo games
**
SOURCE
fi

compile_menu "$work" TALVERN.TXT
if [ ! -f "$work/TALVERN.DAT" ]; then
  echo "FAIL: the menu compiler wrote no TALVERN.DAT"
  cat "$work/dreskal.out"
  exit 1
fi

# The entry names of the main menu and of the first submenu, taken from the
# data file itself so the test follows whatever example menu is in place.
mapfile -t bytes < <(od -An -v -tu1 "$work/TALVERN.DAT" | tr -s ' ' '\n' | grep -v '^$')
pos=0
text=""
read_text() {  # the text at pos, as characters (names hold no bytes above 127)
  text=""
  while [ "$pos" -lt "${#bytes[@]}" ] && [ "${bytes[$pos]}" != 0 ]; do
    text+=$(printf "\\$(printf '%03o' "${bytes[$pos]}")")
    pos=$((pos + 1))
  done
  pos=$((pos + 1))
}
le32() { echo $((bytes[$1] + 256 * bytes[$1 + 1] + 65536 * bytes[$1 + 2])); }
menu_names=()
menu_kinds=()
menu_targets=()
read_menu() {  # the entry block at pos
  menu_names=()
  menu_kinds=()
  menu_targets=()
  local count=${bytes[$pos]} i
  pos=$((pos + 1))
  for ((i = 0; i < count; i++)); do
    read_text
    menu_names+=("$text")
    menu_kinds+=("${bytes[$pos]}")
    menu_targets+=("$(le32 $((pos + 6)))")
    pos=$((pos + 10))
  done
}
for _ in 1 2 3 4 5 6; do read_text; done
names="$text"
pos=$((pos + 1 + 5 + 2 + 9))
read_menu
for i in "${!menu_names[@]}"; do names+=$'\n'"${menu_kinds[$i]}"$'\t'"${menu_names[$i]}"; done
for i in "${!menu_names[@]}"; do
  if [ "${menu_kinds[$i]}" = 1 ] && [ "${menu_targets[$i]}" != 0 ]; then
    names+=$'\n'"SUB"$'\t'"${menu_names[$i]}"
    pos=${menu_targets[$i]}
    read_menu
    for name in "${menu_names[@]}"; do names+=$'\n'"S"$'\t'"$name"; done
    break
  fi
done
if [ -z "$names" ]; then
  echo "FAIL: could not read the compiled menu"
  exit 1
fi
main_title=$(printf '%s\n' "$names" | sed -n 1p)
mapfile -t main_names < <(printf '%s\n' "$names" | sed -n '2,$p' | grep -E '^[01]	' | cut -f2)
mapfile -t main_kinds < <(printf '%s\n' "$names" | sed -n '2,$p' | grep -E '^[01]	' | cut -f1)
submenu_title=$(printf '%s\n' "$names" | grep '^SUB	' | cut -f2)
mapfile -t sub_names < <(printf '%s\n' "$names" | grep '^S	' | cut -f2)
if [ "${#main_names[@]}" -lt 2 ] || [ -z "$submenu_title" ]; then
  echo "FAIL: the menu needs two entries and a submenu for this test"
  exit 1
fi

# ---- The terminal --------------------------------------------------------
start_shell nav "$work"

screen() { tmux_ capture-pane -p -t nav; }
# The attributes too, so the highlight can be told from the plain text.
screen_escapes() { tmux_ capture-pane -p -e -t nav; }
wait_for() { wait_for_pane nav -F "$1" "${2:-5}"; }  # pattern, seconds
wait_for_re() { wait_for_pane nav -E "$1" "${2:-5}"; }  # extended regular expression, seconds
# The row (1-based) of the screen holding the text, first match.
row_of() { screen | grep -nF -- "$1" | head -n1 | cut -d: -f1; }
# The escapes of a row, so the highlight's colour can be compared.
row_escapes() { screen_escapes | sed -n "${1}p"; }

sleep 0.3
tmux_ send-keys -t nav "'$talvern'; echo \"EXIT=\$?\"" Enter

if ! wait_for "$main_title" 5; then
  fail "the menu did not come up (main title \"$main_title\" not seen)"
  screen
  exit 1
fi
sleep 0.5
first=$(screen)

# Box glyphs of the frame.
for glyph in "╔" "╗" "╚" "╝" "═" "║" "┬" "╧"; do
  printf '%s\n' "$first" | grep -qF -- "$glyph" || fail "frame glyph $glyph not on the screen"
done
# The main menu's title on the box's title row.
printf '%s\n' "$first" | sed -n 5p | grep -qF -- "$main_title" || fail "main menu title not on row 5"
# Titles of the entries on their rows, one below the other.
row0=$(row_of "  ${main_names[0]}")
row1=$(row_of "  ${main_names[1]}")
if [ -z "$row0" ] || [ -z "$row1" ]; then
  fail "main menu entries not shown"
elif [ "$row0" != 7 ] || [ "$row1" != 8 ]; then
  fail "entries on rows $row0 and $row1, not 7 and 8"
fi

highlight0=$(row_escapes 7)
plain1=$(row_escapes 8)

# Down: the bar moves to entry 1.
tmux_ send-keys -t nav Down
sleep 0.5
if [ "$(row_escapes 8)" = "$plain1" ]; then
  fail "Down did not move the highlight to entry 1"
fi
if [ "$(row_escapes 7)" = "$highlight0" ]; then
  fail "Down left the highlight on entry 0"
fi
moved=$(row_escapes 8)
# Up: back to entry 0, looking as at the start.
tmux_ send-keys -t nav Up
sleep 0.5
[ "$(row_escapes 7)" = "$highlight0" ] || fail "Up did not bring the highlight back to entry 0"
[ "$(row_escapes 8)" = "$plain1" ] || fail "Up did not take the highlight off entry 1"

# First-letter search from entry 0: the initial of entry 1 moves the bar
# there (the search starts after the highlighted entry).
initial=${main_names[1]:0:1}
tmux_ send-keys -t nav -l "$(printf '%s' "$initial" | tr 'A-Z' 'a-z')"
sleep 0.5
[ "$(row_escapes 8)" = "$moved" ] || fail "the key $initial did not move the bar to ${main_names[1]}"
tmux_ send-keys -t nav Up
sleep 0.3

# Open the submenu: bring the bar onto its entry, then Right.
sub_index=-1
for i in "${!main_names[@]}"; do
  if [ "${main_names[$i]}" = "$submenu_title" ]; then sub_index=$i; break; fi
done
for ((i = 0; i < sub_index; i++)); do tmux_ send-keys -t nav Down; sleep 0.1; done
sleep 0.3
tmux_ send-keys -t nav Right
sleep 1
opened=$(screen)
sub_row=$(printf '%s\n' "$opened" | grep -nF -- "${sub_names[0]}" | head -n1 | cut -d: -f1)
if [ "$sub_row" != 7 ]; then
  fail "the submenu's first entry \"${sub_names[0]}\" is not on row 7"
  printf '%s\n' "$opened"
else
  line=$(printf '%s\n' "$opened" | sed -n 7p)
  # The submenu box starts at column 29; its entries two columns in.
  prefix=${line%%"${sub_names[0]}"*}
  col=$((${#prefix} + 1))
  [ "$col" = 31 ] || fail "submenu entry at column $col, not 31"
fi
printf '%s\n' "$opened" | sed -n 5p | grep -qF -- "$submenu_title" || fail "submenu title not on row 5"

# Back: Left closes the submenu; the main menu entry is shown again.
tmux_ send-keys -t nav Left
sleep 1
closed=$(screen)
# The submenu's box, columns 29 to 52, taken by characters (cut counts
# bytes, and the frame's glyphs on the left are more than one byte each).
mapfile -t closed_rows < <(printf '%s\n' "$closed" | sed -n 7,17p)
for closed_row in "${closed_rows[@]}"; do
  if [[ "${closed_row:28:24}" == *"${sub_names[0]}"* ]]; then
    fail "the submenu is still shown after Left"
    break
  fi
done
sub_screen_row=$((sub_index + 7))
printf '%s\n' "$closed" | sed -n "${sub_screen_row}p" | grep -qF -- "$submenu_title" ||
  fail "the submenu's entry is not back in the main menu"

# Escape: the program ends with exit code 1 and gives the terminal back.
tmux_ send-keys -t nav Escape
if ! wait_for_re "EXIT=[0-9]+" 5; then
  fail "Escape did not end the menu"
  screen
else
  code=$(screen | grep -oE 'EXIT=[0-9]+' | head -n1 | cut -d= -f2)
  [ "$code" = 1 ] || fail "exit code $code after Escape, not 1"
fi
after=$(screen)
printf '%s\n' "$after" | grep -qF -- "╔" && fail "the menu screen is still standing after the exit"
check_terminal_given_back nav

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
echo "navigation: all checks passed"
exit 0
