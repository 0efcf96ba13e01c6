#!/usr/bin/env bash
# A picture of the menu equals what a terminal shows: the example menu's
# first screen, and the screen with a submenu open, drawn by talvern into a
# text picture and an SVG picture without a terminal, compared cell by cell
# (glyphs, foreground of every non-blank cell, background of every cell)
# with the same screen in a real terminal. The clock and date on the title
# row are left out of the glyph comparison: they may move on between the two.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check picture "$1" "$2" talvern dreskal
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is not installed: skipped"
  exit 77
fi
copy_example_menu "$work" || { echo "FAIL: no example menu"; exit 1; }
compile_menu_or_stop "$work"

compare() {  # what entry-number-or-empty
  local what=$1 entry=$2
  local text=$work/picture$entry.txt svg=$work/picture$entry.svg
  (cd "$work" && "$talvern" --picture="$text" $entry </dev/null >"$work/out.txt" 2>&1)
  [ $? = 0 ] || { fail "$what: talvern --picture failed: $(cat "$work/out.txt")"; return; }
  (cd "$work" && "$talvern" --picture="$svg" $entry </dev/null >/dev/null 2>&1) ||
    { fail "$what: the SVG picture failed"; return; }
  [ -s "$work/out.txt" ] && fail "$what: talvern --picture wrote to the terminal: $(cat -v "$work/out.txt")"

  start_shell "$what" "$work"
  tmux_ send-keys -t "$what" "clear; '$talvern' $entry" Enter
  # The menu's last line is the cursor help; wait until the screen is still.
  wait_for_pane "$what" -F "$(sed -n 24p "$text" | tr -s ' ' | cut -c2-30)" 8 ||
    { fail "$what: the menu did not come up"; return; }
  sleep 1
  tmux_ capture-pane -p -N -t "$what" >"$work/pane.txt"
  tmux_ capture-pane -p -e -N -t "$what" >"$work/pane.ansi"
  tmux_ send-keys -t "$what" Escape
  tmux_ kill-session -t "$what"
  if python3 - "$text" "$svg" "$work/pane.txt" "$work/pane.ansi" <<'PY'; then pass "$what: the pictures equal the terminal's screen"; else fail "$what: the pictures differ from the terminal's screen"; fi
import re, sys
text, svg, pane, ansi = (open(p, encoding="utf-8").read() for p in sys.argv[1:5])
picture = text.split("\n")[:25]
screen = pane.split("\n")[:25]
ok = len(picture) == 25 and all(len(line) == 80 for line in picture)
if not ok:
    print("the text picture is not 25 lines of 80 characters")
for row in range(25):
    a, b = picture[row], screen[row].ljust(80)
    if row == 1:  # the title row: clock and date
        a, b = re.sub(r"[0-9]", "#", a), re.sub(r"[0-9]", "#", b)
    if a != b:
        ok = False
        print(f"row {row + 1}:\n picture  {a!r}\n terminal {b!r}")

# Colours of the SVG, as PC colour numbers per cell.
palette = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
           "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]
bg = [[None] * 80 for _ in range(25)]
fg = [[None] * 80 for _ in range(25)]
for x, y, w, fill in re.findall(r'<rect x="(\d+)" y="(\d+)" width="(\d+)" height="16" fill="(#\w+)"/>', svg):
    for c in range(int(x) // 9, (int(x) + int(w)) // 9):
        bg[int(y) // 16][c] = palette.index(fill)
for y, fill, xs in re.findall(r'<text y="(\d+)" fill="(#\w+)" x="([\d ]+)">', svg):
    for x in xs.split():
        fg[(int(y) - 12) // 16][int(x) // 9] = palette.index(fill)

if sum(c is not None for row in fg for c in row) < 100 or any(c is None for row in bg for c in row):
    ok = False
    print("the SVG picture does not give every cell a background and the text its colours")

# Colours of the terminal: SGR sequences of the pane, ANSI colour numbers
# turned into PC ones.
pc_of_ansi = [0, 4, 2, 6, 1, 5, 3, 7]
def pc(n):
    return pc_of_ansi[n & 7] + (8 if n >= 8 else 0)
# The colours in force carry on from one line to the next.
f, b = 7, 0
for row, line in enumerate(ansi.split("\n")[:25]):
    column = 0
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0: f, b = 7, 0
                elif 30 <= c <= 37: f = pc(c - 30)
                elif 40 <= c <= 47: b = pc(c - 40)
                elif 90 <= c <= 97: f = pc(c - 90 + 8)
                elif 100 <= c <= 107: b = pc(c - 100 + 8)
                elif c == 39: f = 7
                elif c == 49: b = 0
                elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                    if c == 38: f = pc(codes[i + 2])
                    else: b = pc(codes[i + 2])
                    i += 2
                i += 1
            continue
        for ch in part:
            if column < 80:
                if bg[row][column] != b:
                    ok = False
                    print(f"row {row + 1} column {column + 1}: background {bg[row][column]} in the picture, {b} on the terminal")
                if ch != " " and fg[row][column] is not None and fg[row][column] != f:
                    ok = False
                    print(f"row {row + 1} column {column + 1}: foreground {fg[row][column]} in the picture, {f} on the terminal")
            column += 1
sys.exit(0 if ok else 1)
PY
}

compare first-screen ""
compare submenu-open 2

[ "$failures" = 0 ] || exit 1
