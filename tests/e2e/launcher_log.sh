#!/usr/bin/env bash
# The command log of the real cycle: talvern-run, talvern (as lines, its
# input piped) and dreskal. A "log FILE" line gives one record per choice
# run, each field as the cycle knew it (the entry path from the menu's
# note, a submenu under a name stored from UTF-8, the answer typed);
# "log-answers off" writes *** for the answer; a log file that is a link,
# or one that cannot be written, is told once and every command still
# runs; a login menu logs to the system log unless "log off".
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
for program in talvern talvern-run dreskal; do
  [ -x "$build/$program" ] || { echo "FAIL: $build/$program has not been built"; exit 1; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e-log.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT

menu="$work/menu"
mkdir -p "$menu" "$work/tmp" "$work/target" "$work/nowhere"
cat >"$menu/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "LOG TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
"Système"
"A submenu."
{
"Uptime"
"Greets."
** printf '%s\n' "[$1"Name? "]" >>out **
}
"Touch"
"Makes a mark."
** touch mark **
SOURCE
(cd "$menu" && "$build/dreskal" >/dev/null) || { echo "FAIL: the menu did not compile"; exit 1; }
conf="$menu/talvern-run.conf"
log="$work/menu.log"

# Runs the cycle in the target directory with the lines typed (the menu as
# lines, its input piped); $out holds what it printed.
run() {  # input [launcher words...]
  local input=$1
  shift
  out=$(cd "$work/target" && printf '%b' "$input" |
    env TMPDIR="$work/tmp" HOME="$work/nowhere" XDG_CONFIG_HOME="$work/nowhere" \
      XDG_CONFIG_DIRS="$work/nowhere" "$build/talvern-run" --lines "$@" 2>&1)
}
# The submenu's entry with an answer, then the main menu's second entry.
choices='1\n1\nab\\c "d" \xc3\xa9\n0\n2\nq\n'
user=$(id -un)
time_form='^time=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{4} '

# ---- Records in a file ---------------------------------------------------------
printf 'log %s\n' "$log" >"$conf"
run "$choices" --menu-dir "$menu"
# As typed, the answer's quotes are the shell's.
[ "$(cat "$work/target/out" 2>/dev/null)" = '[ab\c d é]' ] || fail "the answer did not reach the command: $(cat "$work/target/out")"
[ -e "$work/target/mark" ] || fail "the second command did not run"
[ "$(stat -c %a "$log")" = 600 ] || fail "the log was made with mode $(stat -c %a "$log"), not 600"
[ "$(wc -l <"$log")" = 2 ] || fail "not two records: $(cat "$log")"
first=$(sed -n 1p "$log")
second=$(sed -n 2p "$log")
command1=$(cat <<'EXPECTED'
command="printf '%s\\n' \"[ab\\c \"d\" é]\" >>out "
EXPECTED
)
rest1="user=\"$user\" terminal=none menu=\"$menu\" entry=\"Systeme / Uptime\" $command1"
rest2="user=\"$user\" terminal=none menu=\"$menu\" entry=\"Touch\" command=\"touch mark \""
printf '%s\n' "$first" | grep -Eq "$time_form" || fail "the time field: $first"
[ "${first#* }" = "$rest1" ] || fail "the first record is
  $first
not (after the time)
  $rest1"
[ "${second#* }" = "$rest2" ] || fail "the second record is $second, not $rest2"
[ -z "$(printf '%s' "$out" | grep -F 'command log')" ] || fail "a log message: $out"
[ "$failures" -eq 0 ] && pass "a record per choice, field by field"

# ---- Answers hidden --------------------------------------------------------------
rm -f "$log" "$work/target/out"
printf 'log %s\nlog-answers off\n' "$log" >"$conf"
run "$choices" --menu-dir "$menu"
[ "$(cat "$work/target/out" 2>/dev/null)" = '[ab\c d é]' ] || fail "log-answers off: the answer did not reach the command"
hidden=$(cat <<'EXPECTED'
command="printf '%s\\n' \"[***]\" >>out "
EXPECTED
)
grep -qF -- "$hidden" "$log" || fail "log-answers off: the answer is not ***: $(cat "$log")"
grep -qF 'ab' "$log" && fail "log-answers off: the answer is in the log"
[ "$failures" -eq 0 ] && pass "log-answers off writes ***"

# ---- A link, and a log that cannot be written: told once, commands run ----------
echo kept >"$work/victim"
ln -s "$work/victim" "$work/link.log"
for target in "$work/link.log" "$work/no/such/menu.log"; do
  rm -f "$work/target/out" "$work/target/mark"
  printf 'log %s\n' "$target" >"$conf"
  run "$choices" --menu-dir "$menu"
  told=$(printf '%s\n' "$out" | grep -c "^talvern-run: the command log $target ")
  [ "$told" = 1 ] || fail "log $target: told $told times, not once: $out"
  [ -e "$work/target/mark" ] && [ -e "$work/target/out" ] || fail "log $target: a command did not run"
done
printf '%s\n' "$out" | grep -qF "talvern-run: the command log $work/no/such/menu.log cannot be written (No such file or directory); the commands are run without a record" ||
  fail "the failure's message: $out"
[ "$(cat "$work/victim")" = kept ] || fail "the log was written through a link"
[ "$failures" -eq 0 ] && pass "a refused or failing log is told once and every command runs"

# ---- A login menu ------------------------------------------------------------------
login() {  # input
  out=$(cd "$menu" && printf '%b' "$1" | env TMPDIR="$work/tmp" HOME="$work/nowhere" \
    XDG_CONFIG_HOME="$work/nowhere" XDG_CONFIG_DIRS="$work/nowhere" TALVERN_LINES=1 \
    bash -c 'exec -a -talvern-run "$0"' "$build/talvern-run" 2>&1)
}
rm -f "$menu/mark"
printf 'log off\n' >"$conf"
login '2\nq\n'
[ -e "$menu/mark" ] || fail "the login menu did not run the command"
printf '%s\n' "$out" | grep -q 'system log' && fail "log off: a login menu spoke of the system log: $out"
if [ ! -e /dev/log ]; then
  # Without a system log here, the login menu's default record fails: told once.
  rm -f "$conf" "$menu/mark"
  login '2\n2\nq\n'
  told=$(printf '%s\n' "$out" | grep -c '^talvern-run: the system log (/dev/log) cannot be written')
  [ "$told" = 1 ] || fail "a login menu without a system log told $told times, not once: $out"
  [ -e "$menu/mark" ] || fail "a login menu without a system log did not run the command"
fi
[ "$failures" -eq 0 ] && pass "a login menu logs to the system log unless log off"

[ "$failures" -eq 0 ] || exit 1
