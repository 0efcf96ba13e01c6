#!/usr/bin/env bash
# The live preview in a real terminal (tmux): dreskal --watch builds each
# save of the source (renamed over it, written in place with an error, good
# again with a backup kept), prints each build's messages in the editors'
# form and its verdict line, keeps the last good data file after an error
# and ends on Ctrl-C with the terminal as it was; beside it talvern --reload
# shows each new menu with the bar where it was, and one line in the help
# pane for a data file that cannot be read. The waits are bounded and
# generous; nothing here is timed.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check live_preview "$1" "$2" talvern dreskal talvern-run

# A menu of two entries whose titles are given.
menu_source() {  # first second
  cat <<SOURCE
CURSOR_TXT = "Arrows move the bar."
THE_TITLE = "PREVIEW MENU"
VERSION = "%"
MENU_TITLE = "Main Menu"
HIGHLIGHT  (14, 5)
"$1"
"The first entry."
**
echo first
**
"$2"
"The second entry."
**
echo second
**
SOURCE
}
# Saves as an editor that writes a new file and renames it over the old one.
save_by_rename() {  # directory first second
  menu_source "$2" "$3" >"$1/.TALVERN.TXT.new" && mv "$1/.TALVERN.TXT.new" "$1/TALVERN.TXT"
}
# Saves as an editor that keeps a backup: the old file renamed, a new one written.
save_with_backup() {  # directory first second
  mv "$1/TALVERN.TXT" "$1/TALVERN.TXT~" && menu_source "$2" "$3" >"$1/TALVERN.TXT"
}
highlighted() {  # session row
  tmux_ capture-pane -p -e -t "$1" | sed -n "${2}p" | grep -qE $'\e\\[(93;45|93m\e\\[45)m'
}
# The data file that a plain build of the source gives.
reference_build() {  # first second -> $work/ref/TALVERN.DAT
  mkdir -p "$work/ref"
  menu_source "$1" "$2" >"$work/ref/TALVERN.TXT"
  (cd "$work/ref" && "$dreskal" --quiet >/dev/null 2>&1)
}

# ---- dreskal --watch alone ----------------------------------------------------

mkdir "$work/w"
menu_source "Alpha" "Beta" >"$work/w/TALVERN.TXT"
start_shell watch "$work/w"
tmux_ send-keys -t watch "clear; $dreskal --watch --diagnostics=gnu" Enter
if wait_for_pane watch -F "Build 1: TALVERN.DAT written; watching TALVERN.TXT" 10; then
  pass "the first build"
else
  fail "no first build"
  tmux_ capture-pane -p -t watch | grep -v '^$'
fi
reference_build "Alpha" "Beta"
cmp -s "$work/w/TALVERN.DAT" "$work/ref/TALVERN.DAT" || fail "the first data file is not a plain build's"

save_by_rename "$work/w" "Gamma" "Beta"
if wait_for_pane watch -F "Build 2: TALVERN.DAT written; watching TALVERN.TXT" 10; then
  reference_build "Gamma" "Beta"
  cmp -s "$work/w/TALVERN.DAT" "$work/ref/TALVERN.DAT" && pass "a save by rename is built" ||
    fail "the data file after the save by rename is not a plain build's"
else
  fail "a save by rename is not built"
fi
good=$(cksum <"$work/w/TALVERN.DAT")

# An error: a line that is no keyword, written in place.
printf 'NOT A KEYWORD\n' >"$work/w/TALVERN.TXT"
if wait_for_pane watch -F "Build 3: TALVERN.DAT unchanged; watching TALVERN.TXT" 10; then
  pass "a save with an error is built"
  pane_shows watch -E '^TALVERN\.TXT:1:[0-9]+: error: ' || fail "the error is not in the editors' form"
  [ "$(cksum <"$work/w/TALVERN.DAT")" = "$good" ] || fail "the error changed the data file"
else
  fail "a save with an error is not built"
fi

save_with_backup "$work/w" "Delta" "Beta"
if wait_for_pane watch -F "Build 4: TALVERN.DAT written; watching TALVERN.TXT" 10; then
  reference_build "Delta" "Beta"
  cmp -s "$work/w/TALVERN.DAT" "$work/ref/TALVERN.DAT" && pass "a save with a backup is built" ||
    fail "the data file after the save with a backup is not a plain build's"
else
  fail "a save with a backup is not built"
fi
pane_shows watch -F "Build 5" && fail "a save was built twice"

# Ctrl-C ends it through the signal (the shell then drops the rest of the
# command line and says 130), the terminal as it was.
interrupt() {  # session
  tmux_ send-keys -t "$1" C-c
  wait_until 10 pane_shows "$1" -E '^\$ ?$' || return 1
  tmux_ send-keys -t "$1" 'echo "EXIT=$?"' Enter
  wait_for_pane "$1" -F "EXIT=130" 10
}
if interrupt watch; then
  pass "Ctrl-C ends the watch"
else
  fail "Ctrl-C did not end the watch with 130"
  tmux_ capture-pane -p -t watch | grep -v '^$' | tail -n 5
fi
check_terminal_given_back watch
ls "$work/w" | grep -q '^\.dreskal-' && fail "a temporary data file was left behind"

# ---- dreskal --watch and talvern --reload together ------------------------------

mkdir "$work/both"
menu_source "Letters" "Ledger" >"$work/both/TALVERN.TXT"
start_shell compiler "$work/both"
start_shell menu "$work/both"
tmux_ send-keys -t compiler "clear; $dreskal --watch --quiet" Enter
wait_for_pane compiler -F "Build 1: TALVERN.DAT written" 10 || fail "the watch did not build the menu"
tmux_ send-keys -t menu "clear; $talvern --reload; echo \"EXIT=\$?\"" Enter
wait_for_pane menu -F "Ledger" 10 || fail "the menu did not start"
tmux_ send-keys -t menu Down
wait_until 5 highlighted menu 8 || fail "the bar did not move to the second entry"

save_by_rename "$work/both" "Letters" "Journal"
if wait_for_pane compiler -F "Build 2: TALVERN.DAT written" 10 && wait_for_pane menu -F "Journal" 10; then
  pass "a saved change reaches the menu"
  highlighted menu 8 || fail "the bar left the second entry"
  pane_shows menu -F "Ledger" && fail "the old entry is still shown"
else
  fail "a saved change does not reach the menu"
  tmux_ capture-pane -p -t menu | grep -v '^$' | tail -n 20
fi

# A data file that is no menu leaves the menu with one line.
: >"$work/both/empty.dat"
mv "$work/both/empty.dat" "$work/both/TALVERN.DAT"
if wait_for_pane menu -F "TALVERN.DAT can't be read; the menu is unchanged" 10; then
  pass "an unreadable data file is named in the help pane"
  pane_shows menu -F "Journal" || fail "the menu did not stay"
else
  fail "an unreadable data file is not named"
fi

save_with_backup "$work/both" "Letters" "Accounts"
if wait_for_pane menu -F "Accounts" 10; then
  pass "the next good build reaches the menu"
  highlighted menu 8 || fail "the bar left the second entry after the unreadable file"
else
  fail "the next good build does not reach the menu"
fi

tmux_ send-keys -t menu Escape
wait_for_pane menu -F "EXIT=1" 5 || fail "Escape did not end the menu"
check_terminal_given_back menu
interrupt compiler || fail "Ctrl-C did not end the watch beside the menu"

# ---- talvern-run --reload --------------------------------------------------------
# The cycle hands the menu the data file it checked; a replaced one is read
# again in the directory it checked, by its name there.
mkdir "$work/cycle" "$work/cycle-start"
chmod 755 "$work/cycle"
menu_source "Letters" "Ledger" >"$work/cycle/TALVERN.TXT"
(cd "$work/cycle" && "$dreskal" --quiet >/dev/null 2>&1) || fail "the cycle's menu did not build"
start_shell cycle "$work/cycle-start"
tmux_ send-keys -t cycle "clear; '$launcher' --reload --no-compile --menu-dir '$work/cycle'; echo \"EXIT=\$?\"" Enter
if wait_for_pane cycle -F "Ledger" 10; then
  save_by_rename "$work/cycle" "Letters" "Journal"
  (cd "$work/cycle" && "$dreskal" --quiet >/dev/null 2>&1)
  if wait_for_pane cycle -F "Journal" 10; then
    pass "talvern-run --reload shows a replaced data file"
  else
    fail "talvern-run --reload did not show the replaced data file"
  fi
  tmux_ send-keys -t cycle Escape
  wait_for_pane cycle -F "EXIT=0" 5 || fail "Escape did not end the cycle"
else
  fail "the cycle's menu did not start"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
