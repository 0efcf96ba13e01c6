#!/usr/bin/env bash
# talvern-run with stand-ins for talvern and dreskal: the entry number taken
# anywhere among the switches and handed to talvern first (a second number
# or an unknown word refused before any menu); exit code 0 after Escape and
# 1 after a failure of talvern; the menu source looked at again at every
# return to the menu, compiled with --quiet, a failed build keeping the
# older menu and not tried again until the source changes.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
launcher="$build/talvern-run"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
[ -x "$launcher" ] || { echo "FAIL: $launcher has not been built"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e-returns.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/menu" "$work/tmp" "$work/state"
cp "$launcher" "$work/bin/talvern-run"

# The stand-in menu: its Nth start does what line N of $STATE/plan says:
# "escape" (leaves as on Escape), "fail" (exit code 1 alone) or
# "run:COMMAND" (writes its batch file with that command line).
cat >"$work/bin/talvern" <<'STANDIN'
#!/bin/sh
n=$(($(cat "$STATE/runs" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STATE/runs"
printf '%s\n' "$*" >>"$STATE/args"
action=$(sed -n "${n}p" "$STATE/plan")
case "$action" in
  escape) : >"$TALVERN_ESCAPE_NOTE"; exit 1 ;;
  run:*)
    batch=MENUSUB1.BAT restart='-s -2' chain=MENUSUB2
    for word in "$@"; do
      case "$word" in
        -2) batch=MENUSUB2.BAT restart='-s -1' chain=MENUSUB1 ;;
        -1) batch=MENUSUB1.BAT restart='-s -2' chain=MENUSUB2 ;;
      esac
    done
    printf 'Echo off\r\n%s\r\ntalvern %s\r\nIF NOT ERRORLEVEL 1 %s\r\n' "${action#run:}" "$restart" "$chain" >"$batch"
    exit 0
    ;;
  *) exit 1 ;;
esac
STANDIN
# The stand-in compiler: notes its words; fails while $STATE/broken is there.
cat >"$work/bin/dreskal" <<'STANDIN'
#!/bin/sh
printf '%s\n' "$*" >>"$STATE/dreskal"
if [ -e "$STATE/broken" ]; then
  echo 'Expected a string at line 1'
  exit 1
fi
echo data >TALVERN.DAT
echo 'Final file size, 1k'
STANDIN
chmod +x "$work/bin/talvern" "$work/bin/dreskal"
menu=$work/menu
echo source >"$menu/TALVERN.TXT"
echo data >"$menu/TALVERN.DAT"

# Runs the cycle in the menu directory with the plan's lines and the words;
# sets $out, $code, $args (talvern's words, one start a line) and $compiles.
run() {  # plan words...
  local plan=$1
  shift
  rm -f "$work/state/"*
  printf '%b' "$plan" >"$work/state/plan"
  out=$(cd "$menu" && STATE="$work/state" TMPDIR="$work/tmp" "$work/bin/talvern-run" "$@" 2>&1 </dev/null)
  code=$?
  args=$(cat "$work/state/args" 2>/dev/null)
  compiles=$(cat "$work/state/dreskal" 2>/dev/null)
}

# ---- The entry number and the switches -----------------------------------------
# A row: the launcher's words | talvern's words, or "refused:" and a part of
# the message.
arg_rows=(
  '-x 2|2 -x'
  '2 -x|2 -x'
  '-s -2 3 -b|3 -s -2 -b'
  '-- -X 04|04 -X'
  '|'
  '2 3|refused:two entry numbers, 2 and 3'
  '-x files|refused:"files" is neither an entry number nor a switch'
  '-q|refused:"-q" is neither an entry number nor a switch'
  '2 -xj|refused:"-xj" is neither'
)
touch -d '1 hour ago' "$menu/TALVERN.TXT"
for row in "${arg_rows[@]}"; do
  words=${row%%|*} want=${row#*|}
  # shellcheck disable=SC2086
  run 'escape\n' $words
  case "$want" in
    refused:*)
      [ "$code" = 1 ] && [ -z "$args" ] && [[ "$out" == *"${want#refused:}"* ]] ||
        fail "talvern-run $words: exit code $code, talvern saw \"$args\", said: $out"
      ;;
    *) [ "$code" = 0 ] && [ "$args" = "$want" ] || fail "talvern-run $words: exit code $code, talvern saw \"$args\", not \"$want\"" ;;
  esac
done
pass "the entry number anywhere among the switches"

# ---- Exit codes ------------------------------------------------------------------
run 'escape\n'
[ "$code" = 0 ] && [ -z "$out" ] || fail "Escape ended the cycle with $code: $out"
run 'run:true\nescape\n'
[ "$code" = 0 ] || fail "Escape after a command ended the cycle with $code: $out"
run 'fail\n'
[ "$code" = 1 ] || fail "a failure of talvern ended the cycle with $code, not 1"
pass "exit code 0 after Escape, 1 after a failure"

# ---- The source looked at at every return ---------------------------------------
# Start: the source is newer, compiled. After the first command (which
# changes it and breaks the compiler) the build fails, the older menu
# stays; after the second (no change) nothing is compiled; after the third
# (mended and changed) it is compiled again.
touch -d '2 hours ago' "$menu/TALVERN.DAT"
touch -d '1 hour ago' "$menu/TALVERN.TXT"
run "run:touch -d '1 hour ago' TALVERN.DAT; touch TALVERN.TXT; : >'$work/state/broken'
run:true
run:rm '$work/state/broken'; touch -d tomorrow TALVERN.TXT
escape
"
[ "$code" = 0 ] || fail "the cycle with changed sources ended with $code: $out"
[ "$(cat "$work/state/runs")" = 4 ] || fail "the menu was started $(cat "$work/state/runs") times, not 4: $out"
[ "$compiles" = "--quiet
--quiet
--quiet" ] || fail "the compiler ran with \"$compiles\", not three times with --quiet: $out"
[[ "$out" == *"Expected a string at line 1"*"could not be compiled"*"the older menu is shown"* ]] ||
  fail "a failed build at a return is not reported: $out"
pass "the source looked at at every return to the menu"

# The same edit, the menu source left alone: no compile at a return.
touch -d '1 hour ago' "$menu/TALVERN.TXT"
run 'run:true\nrun:true\nescape\n'
[ -z "$compiles" ] && [ "$code" = 0 ] || fail "an unchanged source was compiled: $compiles ($code)"

[ "$failures" -eq 0 ] || exit 1
