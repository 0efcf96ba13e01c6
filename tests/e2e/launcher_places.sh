#!/usr/bin/env bash
# Where talvern-run finds its menu, in a real terminal: --menu-dir (also as
# --menu-dir=DIR), the current directory with a TALVERN.DAT or a
# TALVERN.TXT, $XDG_CONFIG_HOME/talvern (or ~/.config/talvern), each
# directory of $XDG_CONFIG_DIRS with talvern/ appended, and only then the
# PATH search; a launcher called through a symbolic link in another
# directory still finds talvern beside its real file.
# Every menu has its own screen title, so the screen tells which was found.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
. "$(dirname "$0")/lib/menus.bash"
start_check places "$1" "$2" talvern dreskal talvern-run

# A menu source with the given screen title in a directory; compiled there
# unless "source-only" is given.
make_menu() {  # directory title [source-only]
  mkdir -p "$1"
  write_menu hello "$1/TALVERN.TXT" "$2"
  if [ "${3:-}" != source-only ]; then
    compile_menu "$1" || { echo "FAIL: dreskal did not compile the menu in $1"; cat "$1/dreskal.out"; exit 1; }
    rm -f "$1/dreskal.out"
  fi
}

make_menu "$work/option" "MENU FROM OPTION"
make_menu "$work/here" "MENU FROM HERE"
make_menu "$work/here-source" "MENU FROM HERE SOURCE" source-only
make_menu "$work/home/.config/talvern" "MENU FROM HOME"
make_menu "$work/config/talvern" "MENU FROM CONFIG HOME"
make_menu "$work/xdg1/talvern" "MENU FROM FIRST XDG"
make_menu "$work/xdg2/talvern" "MENU FROM SECOND XDG"
make_menu "$work/pathdir" "MENU FROM PATH"
mkdir -p "$work/empty" "$work/nowhere" "$work/tmp" "$work/bin"
ln -s "$launcher" "$work/bin/menu-link"

start_shell places "$work" "TMPDIR='$work/tmp'"
sleep 0.3

# Starts the launcher in a directory with the given environment and words,
# waits for the screen title, leaves with Escape and checks the exit code.
expect_places_menu() {  # what directory title environment launcher-words...
  local what=$1 dir=$2 title=$3 environment=$4
  shift 4
  expect_menu places "$what" "$title" "cd '$dir' && env $environment $* "
}

isolated="HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
all_set="HOME='$work/home' XDG_CONFIG_HOME='$work/config' XDG_CONFIG_DIRS='$work/xdg1:$work/xdg2'"

expect_places_menu "--menu-dir before the current directory" "$work/here" "MENU FROM OPTION" "$all_set" \
  "'$launcher'" --menu-dir "'$work/option'"
expect_places_menu "--menu-dir=DIR" "$work/here" "MENU FROM OPTION" "$all_set" \
  "'$launcher'" "--menu-dir='$work/option'"
expect_places_menu "the current directory with TALVERN.DAT before the configuration" "$work/here" \
  "MENU FROM HERE" "$all_set" "'$launcher'"
expect_places_menu "the current directory with only TALVERN.TXT before the configuration" "$work/here-source" \
  "MENU FROM HERE SOURCE" "$all_set" "'$launcher'"
expect_places_menu "\$XDG_CONFIG_HOME/talvern before ~/.config and \$XDG_CONFIG_DIRS" "$work/empty" \
  "MENU FROM CONFIG HOME" "$all_set" "'$launcher'"
expect_places_menu "~/.config/talvern when XDG_CONFIG_HOME is unset" "$work/empty" "MENU FROM HOME" \
  "-u XDG_CONFIG_HOME HOME='$work/home' XDG_CONFIG_DIRS='$work/xdg1:$work/xdg2'" "'$launcher'"
expect_places_menu "the first directory of XDG_CONFIG_DIRS that holds a menu" "$work/empty" "MENU FROM FIRST XDG" \
  "HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere:$work/xdg1:$work/xdg2'" \
  "'$launcher'"
expect_places_menu "a later directory of XDG_CONFIG_DIRS" "$work/empty" "MENU FROM SECOND XDG" \
  "HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere:$work/xdg2:$work/xdg1'" \
  "'$launcher'"
expect_places_menu "talvern's PATH search last" "$work/empty" "MENU FROM PATH" \
  "$isolated PATH='$work/pathdir':\"\$PATH\"" "'$launcher'"
expect_places_menu "a launcher called through a symbolic link elsewhere" "$work/empty" "MENU FROM OPTION" \
  "$isolated" "'$work/bin/menu-link'" --menu-dir "'$work/option'"

# The menu compiled from a source-only current directory stays there.
[ -f "$work/here-source/TALVERN.DAT" ] || fail "the source-only menu was not compiled in its directory"

# A --menu-dir without a menu is refused before anything starts.
out=$(cd "$work/here" && env $isolated TMPDIR="$work/tmp" "$launcher" --menu-dir="$work/empty" 2>&1 </dev/null)
code=$?
[ "$code" = 1 ] || fail "--menu-dir of a directory without a menu ended with $code, not 1"
case "$out" in
  *"no TALVERN.DAT or TALVERN.TXT in $work/empty"*) pass "a --menu-dir without a menu is refused" ;;
  *) fail "no clear message for a --menu-dir without a menu: $out" ;;
esac

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  tmux_ capture-pane -p -t places
  exit 1
fi
echo "launcher_places: all checks passed"
exit 0
