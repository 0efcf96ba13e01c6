#!/usr/bin/env bash
# talvern-run compiles a changed menu before showing it, in a real terminal:
# a TALVERN.TXT newer than its TALVERN.DAT (or without one) is compiled by
# dreskal in the menu directory, with its messages shown; an older one is
# left alone; --no-compile and a "no-compile" line in talvern-run.conf turn
# this off; a source with a fatal error ends the cycle with exit code 1
# before any menu; one with a counted error below the limit still builds;
# a menu directory that cannot be written keeps its older TALVERN.DAT with a
# message (and without one, ends with exit code 1); with safe answers the
# compiler also names the answers the menu would refuse.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
. "$(dirname "$0")/lib/menus.bash"
start_check compile "$1" "$2" talvern dreskal talvern-run
menu="$work/menu"
mkdir -p "$menu" "$work/tmp" "$work/nowhere"

# A menu source with the given title; "broken" leaves out the main menu
# title (a fatal error), "one-error" adds a stray "{" (one counted error),
# "unsafe" an entry whose answer no writing can quote (after a bare $).
write_source() {  # title [broken|one-error|unsafe]
  write_menu hello "$menu/TALVERN.TXT" "$1"
  case "${2:-}" in
    broken) sed -i '/^MENU_TITLE = /d' "$menu/TALVERN.TXT" ;;
    one-error) sed -i '/^MENU_TITLE = /a {' "$menu/TALVERN.TXT" ;;
    unsafe) printf '"Unsafe"\n"Asks."\n** echo $$1"Q? " **\n' >>"$menu/TALVERN.TXT" ;;
  esac
}
# The source an hour older or newer than the data file.
source_older() { touch -d '2 hours ago' "$menu/TALVERN.TXT"; touch -d '1 hour ago' "$menu/TALVERN.DAT"; }
source_newer() { touch -d '2 hours ago' "$menu/TALVERN.DAT"; touch -d '1 hour ago' "$menu/TALVERN.TXT"; }
data_sum() { cksum <"$menu/TALVERN.DAT" 2>/dev/null; }

write_source "OLD MENU"
compile_menu_or_stop "$menu"
rm -f "$menu/dreskal.out"
old_sum=$(data_sum)

start_shell compile "$work" "TMPDIR='$work/tmp' HOME='$work/nowhere' XDG_CONFIG_HOME='$work/nowhere' XDG_CONFIG_DIRS='$work/nowhere'"
sleep 0.3
screen() { tmux_ capture-pane -p -J -t compile; }

# Starts a command line in the pane after clearing it; its exit code is
# shown after a mark of its own, so that the last line's is never taken.
line_count=0
start_line() {
  line_count=$((line_count + 1))
  tmux_ send-keys -t compile "clear; $1; echo \"EXIT-$line_count=\$?\"" Enter
}
ended() { wait_for_pane compile -E "EXIT-$line_count=[0-9]" "$1"; }
exit_code() { screen | grep -o "EXIT-$line_count=[0-9]*" | tail -n1 | cut -d= -f2; }

# ---- An older source is not compiled -------------------------------------
# (A source of another title: compiled, it would show that title.)
write_source "CHANGED MENU"
source_older
old_sum=$(data_sum)
expect_menu compile "an older source leaves the data file alone" "OLD MENU" "'$launcher' --menu-dir '$menu'"
[ "$(data_sum)" = "$old_sum" ] || fail "the data file changed although its source is older"

# ---- A newer source is compiled, its messages shown ---------------------
write_source "NEW MENU"
source_newer
expect_menu compile "a newer source is compiled before the menu" "NEW MENU" "'$launcher' --menu-dir '$menu'"
screen | grep -qF "Final file size" || fail "dreskal's messages are not shown"

# ---- Without a data file --------------------------------------------------
rm -f "$menu/TALVERN.DAT"
expect_menu compile "a source without a data file is compiled" "NEW MENU" "'$launcher' --menu-dir '$menu'"
[ -f "$menu/TALVERN.DAT" ] || fail "no TALVERN.DAT was written into the menu directory"

# ---- --no-compile and the conf line -----------------------------------------
write_source "NEWER MENU"
source_newer
old_sum=$(data_sum)
expect_menu compile "--no-compile shows the older data file" "NEW MENU" "'$launcher' --no-compile --menu-dir '$menu'"
[ "$(data_sum)" = "$old_sum" ] || fail "--no-compile still compiled"
printf 'no-compile\n' >"$menu/talvern-run.conf"
expect_menu compile "no-compile in talvern-run.conf shows the older data file" "NEW MENU" "cd '$menu' && '$launcher'"
[ "$(data_sum)" = "$old_sum" ] || fail "no-compile in talvern-run.conf still compiled"
rm -f "$menu/talvern-run.conf"

# ---- A counted error below the limit still builds -------------------------
write_source "COUNTED MENU" one-error
source_newer
# The messages stand until Enter; then the menu comes.
start_line "'$launcher' --menu-dir '$menu'"
if wait_for_pane compile -F "press Enter for the menu" 8; then
  screen | grep -qF "COUNTED MENU" && fail "the menu covered the compiler's messages"
  tmux_ send-keys -t compile Enter
else
  fail "the cycle did not wait for Enter after the compiler's messages"
fi
if wait_for_pane compile -F "COUNTED MENU" 8; then
  pass "a source with one counted error still builds: COUNTED MENU"
  sleep 0.5
  tmux_ send-keys -t compile Escape
  ended 5 || fail "Escape did not end the cycle"
else
  fail "a source with one counted error still builds: the screen does not show \"COUNTED MENU\""
fi
screen | grep -qF "Expected a string at line" || fail "the counted error's message is not shown"

# ---- A fatal error stops before any menu -----------------------------------
write_source "BROKEN MENU" broken
source_newer
old_sum=$(data_sum)
start_line "'$launcher' --menu-dir '$menu'"
# No key is sent: the cycle has to end by itself, so no menu was waiting.
if ended 8; then
  [ "$(exit_code)" = 1 ] || fail "a failed build ended the cycle with $(exit_code), not 1"
  screen | grep -qF "error: missing main menu title from header" || fail "dreskal's error is not shown"
  screen | grep -qF "could not be compiled" || fail "the launcher does not say that the build failed"
  screen | grep -qF "BROKEN MENU" && fail "a menu was shown after a failed build"
  pass "a failed build ends the cycle with exit code 1 before any menu"
else
  fail "a failed build did not end the cycle"
  screen | grep -v '^$' | head -n 12
  tmux_ send-keys -t compile Escape
  ended 5
fi
[ "$(data_sum)" = "$old_sum" ] || fail "a failed build changed the data file"

# ---- A menu directory that cannot be written -------------------------------
# A read-only bind mount of the menu directory in a private mount namespace.
if unshare -m --propagation private sh -c "mount --bind '$menu' '$menu' && mount -o remount,ro,bind '$menu' '$menu' && ! touch '$menu/probe'" 2>/dev/null; then
  read_only() { echo "unshare -m --propagation private sh -c \"mount --bind '$menu' '$menu' && mount -o remount,ro,bind '$menu' '$menu' && exec $1\""; }
  write_source "READ ONLY MENU"
  source_newer
  old_sum=$(data_sum)
  expect_menu compile "a directory that cannot be written keeps its older menu" "COUNTED MENU" \
    "$(read_only "'$launcher' --menu-dir '$menu'")"
  screen | grep -qF "TALVERN.DAT is older than its source" || fail "no message that the data file is older than its source"
  [ "$(data_sum)" = "$old_sum" ] || fail "the read-only menu's data file changed"
  rm -f "$menu/TALVERN.DAT"
  start_line "$(read_only "'$launcher' --menu-dir '$menu'")"
  if ended 8; then
    [ "$(exit_code)" = 1 ] || fail "a read-only source without a data file ended with $(exit_code), not 1"
    screen | grep -qF "cannot be compiled there" || fail "no message for a read-only source without a data file"
  else
    fail "a read-only source without a data file did not end the cycle"
    tmux_ send-keys -t compile Escape
  fi
else
  echo "skipped: no read-only bind mount in a private mount namespace here (needs root)"
fi

# ---- The extra warnings with safe answers ----------------------------------
# Without safe answers dreskal's plain messages show no warning and the menu
# comes at once; with them the answer the menu would refuse is named.
write_source "PLAIN MENU" unsafe
source_newer
expect_menu compile "an unsafe place without safe answers" "PLAIN MENU" "'$launcher' --menu-dir '$menu'"
screen | grep -qF "quoted safely" && fail "the warning of an unsafe place was shown without safe answers"
write_source "SAFE MENU" unsafe
source_newer
start_line "'$launcher' --safe-answers --menu-dir '$menu'"
if wait_for_pane compile -F "press Enter for the menu" 8; then
  screen | grep -qF "An answer cannot be quoted safely, line 10" ||
    fail "the warning of an unsafe place was not shown with safe answers"
  tmux_ send-keys -t compile Enter
  if wait_for_pane compile -F "SAFE MENU" 8; then
    pass "with safe answers the compiler names the unsafe place"
    sleep 0.5
    tmux_ send-keys -t compile Escape
  fi
else
  fail "with safe answers the cycle did not wait after the warning of an unsafe place"
  tmux_ send-keys -t compile Escape
fi
ended 5 || fail "Escape did not end the cycle"

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"

if [ "$failures" -ne 0 ]; then
  echo "--- last screen"
  screen
  exit 1
fi
echo "launcher_compile: all checks passed"
exit 0
