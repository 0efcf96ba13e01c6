#!/usr/bin/env bash
# The menu program in shared places, in a real terminal: a MENUSUB1.BAT
# planted as a link by another user (nobody, through setpriv) in a sticky
# directory open to all is replaced by the user's own batch file and the
# link's target is left alone; a FIFO named TALVERN.DAT in the current
# directory and in a PATH directory is passed over at once and the menu
# comes up from the next PATH directory. Everything stands in the script's
# own temporary directory.
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check files "$1" "$2" talvern dreskal

cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "FILES TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
"Directory"
"Lists the files."
**
ls
**
SOURCE
compile_menu_or_stop "$work"

# The menu program started in a directory with the environment words given;
# its exit code goes into rc.txt there.
start_menu() {  # name directory [NAME=value...]
  local name=$1 dir=$2
  shift 2
  tmux_ new-session -d -s "$name" -x 80 -y 25 \
    "cd '$dir' && env TERM=xterm-256color LANG=C.UTF-8 $* '$talvern' 2>'$work/$name.err'; echo \$? >'$work/$name.rc'; sleep 600" \; \
    set -s escape-time 0 >/dev/null
}
exit_code() {  # name: waits for it
  if wait_until 10 test -s "$work/$1.rc"; then cat "$work/$1.rc"; fi
}

# ---- A link planted by another user -----------------------------------------
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1; then
  echo "not root or no setpriv: the planted link is not tried"
else
  chmod 711 "$work"
  shared="$work/shared"
  mkdir -m 1777 "$shared"
  chmod 1777 "$shared"
  mkdir -m 700 "$work/home"
  printf 'PATH=$HOME/bin:$PATH\n' >"$work/home/.profile"
  profile_before=$(od -An -c "$work/home/.profile")
  cp "$work/TALVERN.DAT" "$shared/"
  setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s "$work/home/.profile" "$shared/MENUSUB1.BAT" ||
    fail "nobody could not plant the link"
  [ "$(stat -c %U "$shared/MENUSUB1.BAT")" = nobody ] || fail "the planted link is not nobody's"

  start_menu link "$shared"
  if wait_for_pane link -F "Main Menu" 10; then
    tmux_ send-keys -t link Enter
    code=$(exit_code link)
    [ "$code" = 0 ] || fail "the menu ended with \"$code\", not 0, after the choice"
  else
    fail "the menu did not come up in the shared directory"
  fi
  [ "$(od -An -c "$work/home/.profile")" = "$profile_before" ] ||
    fail "the link's target was written: $(cat "$work/home/.profile")"
  if [ -L "$shared/MENUSUB1.BAT" ] || [ ! -f "$shared/MENUSUB1.BAT" ]; then
    fail "MENUSUB1.BAT is not a file of its own"
  else
    [ "$(stat -c %u "$shared/MENUSUB1.BAT")" = 0 ] || fail "MENUSUB1.BAT does not belong to the user"
    expected=$'Echo off\r\nls\r\ntalvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n'
    [ "$(od -An -c "$shared/MENUSUB1.BAT")" = "$(printf '%s' "$expected" | od -An -c)" ] ||
      fail "MENUSUB1.BAT does not hold the batch file"
  fi
  left=$(cd "$shared" && ls -A | tr '\n' ' ')
  [ "$left" = "MENUSUB1.BAT TALVERN.DAT " ] || fail "the shared directory holds [$left]"
  [ "$failures" -eq 0 ] && pass "a link planted by nobody was replaced, its target left alone"
fi

# ---- FIFOs named TALVERN.DAT ------------------------------------------------
mkdir -p "$work/fifo" "$work/fifo-path" "$work/menus"
mkfifo "$work/fifo/TALVERN.DAT" "$work/fifo-path/TALVERN.DAT"
cp "$work/TALVERN.DAT" "$work/menus/"
before=$failures
start_menu fifo "$work/fifo" "PATH='$work/fifo-path:$work/menus:/usr/bin:/bin'"
if wait_for_pane fifo -F "Main Menu" 10; then
  tmux_ send-keys -t fifo Escape
  code=$(exit_code fifo)
  [ "$code" = 1 ] || fail "Escape ended the menu with \"$code\", not 1"
else
  fail "the menu did not come up past two FIFOs named TALVERN.DAT (it waits on one)"
fi
[ "$failures" -eq "$before" ] && pass "FIFOs named TALVERN.DAT were passed over"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "files: all checks passed"
exit 0
