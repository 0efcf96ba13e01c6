#!/usr/bin/env bash
# talvern-run's settings fail closed, before any menu: a line of
# talvern-run.conf that is not a setting ends the cycle with a message that
# names the file, the line and the setting (a CR before the line end is
# allowed); TALVERN_SAFE_ANSWERS and TALVERN_ALLOW_COMMAND take 1, yes, true,
# on and 0, no, false, off in any case, and any other value ends the cycle;
# and the messages show the control characters of a conf line, a value or a
# directory name in a visible form, never raw.
# A stand-in menu program notes each start and its TALVERN_SAFE_ANSWERS.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
launcher="$build/talvern-run"
[ -x "$launcher" ] || { echo "FAIL: $launcher has not been built"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e-settings.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/menu" "$work/tmp"
cp "$launcher" "$work/bin/talvern-run"
cat >"$work/bin/talvern" <<'STANDIN'
#!/bin/sh
printf '%s\n' "${TALVERN_SAFE_ANSWERS-unset}" >>"$STATE"
exit 1
STANDIN
chmod +x "$work/bin/talvern"
echo data >"$work/menu/TALVERN.DAT"
conf="$work/menu/talvern-run.conf"

# Runs the cycle in the menu directory with the given environment words
# before "--" and launcher words after it; sets $out, $code and $started
# (what the menu program saw, "no" when it was not started).
run() {  # [NAME=value...] -- [word...]
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  : >"$work/state"
  out=$(cd "$work/menu" && env -u TALVERN_SAFE_ANSWERS -u TALVERN_ALLOW_COMMAND STATE="$work/state" \
    TMPDIR="$work/tmp" "${environment[@]}" "$work/bin/talvern-run" "$@" 2>&1 </dev/null)
  code=$?
  started=$(cat "$work/state")
  [ -n "$started" ] || started=no
}
# Whether $out holds nothing but printable ASCII and line ends.
out_is_plain() { [ -z "$(printf '%s' "$out" | LC_ALL=C tr -d '\n\040-\176')" ]; }

# ---- talvern-run.conf: what it holds -> safe answers seen, or the message --
# A row: the conf text (printf format) | "safe=1" or the line number and the
# setting as the message shows it.
conf_rows=(
  'safe-answers\r\n|safe=1'
  '# a menu for the team\r\n\r\nno-compile\r\nsafe-answers   # on\r\n|safe=1'
  'safe-answers|safe=1'
  'safe_answers\n|1|safe_answers'
  '# the one setting\nsafe-answer\n|2|safe-answer'
  'safe-answers\n\nSafe-Answers\n|3|Safe-Answers'
  'safe-answers on\n|1|safe-answers on'
  'safe-answers\r\r\n|1|safe-answers^M'
  'x\033]0;TITLE\007\033]52;c;cHduZWQ=\007\n|1|x^[]0;TITLE^G^[]52;c;cHduZWQ=^G'
  'x\302\233 31m\n|1|x\x9b 31m'
)
for row in "${conf_rows[@]}"; do
  IFS='|' read -r text line setting <<<"$row"
  # shellcheck disable=SC2059
  printf "$text" >"$conf"
  run --
  case "$line" in
    safe=1)
      [ "$started" = 1 ] || fail "conf \"$text\": talvern saw safe answers \"$started\", not 1: $out"
      [ -z "$out" ] || fail "conf \"$text\": a message: $out"
      ;;
    *)
      expected="talvern-run: $conf, line $line: unknown setting \"$setting\"; nothing is started"
      [ "$code" = 1 ] || fail "conf \"$text\": exit code $code, not 1"
      [ "$started" = no ] || fail "conf \"$text\": the menu was started"
      [ "$out" = "$expected" ] || fail "conf \"$text\": the message is \"$out\", not \"$expected\""
      out_is_plain || fail "conf \"$text\": raw control bytes in the message: $(printf '%s' "$out" | od -c | head -n 3)"
      ;;
  esac
done
rm -f "$conf"
pass "talvern-run.conf: CR LF accepted, an unknown line stops the cycle with its file, line and setting, shown visibly"

# ---- Yes or no from the environment -------------------------------------------
# A row: the value | yes, no or bad. Each value is tried in both variables.
value_rows=(
  '1|yes' 'yes|yes' 'YES|yes' 'True|yes' 'on|yes' 'oN|yes'
  '0|no' 'no|no' 'No|no' 'FALSE|no' 'off|no' 'OFF|no'
  '|bad' ' 0|bad' '00|bad' 'no |bad' ' yes|bad' '2|bad' 'y|bad' 'n|bad' 'nein|bad' 'enable|bad'
  $'\e]0;x\a|bad'
)
for row in "${value_rows[@]}"; do
  value=${row%|*} kind=${row##*|}
  shown=$value
  [ "$value" = $'\e]0;x\a' ] && shown='^[]0;x^G'
  bad_message() {  # variable
    echo "talvern-run: $1=\"$shown\" is neither yes nor no (1, yes, true, on or 0, no, false, off); nothing is started"
  }
  # TALVERN_SAFE_ANSWERS: the menu program sees 1, nothing, or is not started.
  run TALVERN_SAFE_ANSWERS="$value" --
  case "$kind" in
    yes) [ "$started" = 1 ] || fail "TALVERN_SAFE_ANSWERS=\"$value\": talvern saw \"$started\", not 1" ;;
    no) [ "$started" = unset ] || fail "TALVERN_SAFE_ANSWERS=\"$value\": talvern saw \"$started\", not unset" ;;
    bad)
      [ "$code" = 1 ] && [ "$started" = no ] ||
        fail "TALVERN_SAFE_ANSWERS=\"$value\": exit code $code, menu started: $started"
      [ "$out" = "$(bad_message TALVERN_SAFE_ANSWERS)" ] || fail "TALVERN_SAFE_ANSWERS=\"$value\": message \"$out\""
      out_is_plain || fail "TALVERN_SAFE_ANSWERS=\"$value\": raw control bytes in the message"
      ;;
  esac
  # TALVERN_ALLOW_COMMAND: -c runs the command, is refused, or nothing starts.
  rm -f "$work/ran"
  run TALVERN_ALLOW_COMMAND="$value" -- -c "touch '$work/ran'; exit 3"
  case "$kind" in
    yes) [ "$code" = 3 ] && [ -e "$work/ran" ] || fail "TALVERN_ALLOW_COMMAND=\"$value\": -c not carried out ($code): $out" ;;
    no)
      [ "$code" = 1 ] && [ ! -e "$work/ran" ] || fail "TALVERN_ALLOW_COMMAND=\"$value\": -c carried out ($code)"
      case "$out" in
        *"does not carry out commands given with -c"*) ;;
        *) fail "TALVERN_ALLOW_COMMAND=\"$value\": -c refused without its message: $out" ;;
      esac
      ;;
    bad)
      [ "$code" = 1 ] && [ ! -e "$work/ran" ] || fail "TALVERN_ALLOW_COMMAND=\"$value\": -c carried out ($code)"
      [ "$out" = "$(bad_message TALVERN_ALLOW_COMMAND)" ] || fail "TALVERN_ALLOW_COMMAND=\"$value\": message \"$out\""
      ;;
  esac
  [ "$started" = no ] || fail "TALVERN_ALLOW_COMMAND=\"$value\" with -c: the menu was started"
done
pass "TALVERN_SAFE_ANSWERS and TALVERN_ALLOW_COMMAND take exactly 1/yes/true/on and 0/no/false/off"

# ---- Directory names in messages ------------------------------------------------
odd="$work/odd"$'\e]0;TITLE\a\e[2J\r'dir
mkdir -p "$odd"
shown="$work/odd^[]0;TITLE^G^[[2J^Mdir"
run -- --menu-dir "$odd"
[ "$out" = "talvern-run: no TALVERN.DAT or TALVERN.TXT in $shown" ] || fail "a directory without a menu: $out"
out_is_plain || fail "raw control bytes in the name of a directory without a menu"
run -- --menu-dir "$odd/nosuch"
[ "$out" = "talvern-run: no such directory: $shown/nosuch" ] || fail "a missing directory: $out"
out_is_plain || fail "raw control bytes in the name of a missing directory"
echo data >"$odd/TALVERN.DAT"
printf 'safe-anwsers\n' >"$odd/talvern-run.conf"
run -- --menu-dir "$odd"
[ "$out" = "talvern-run: $shown/talvern-run.conf, line 1: unknown setting \"safe-anwsers\"; nothing is started" ] ||
  fail "a conf file in an odd directory: $out"
out_is_plain || fail "raw control bytes in the name of a conf file"
pass "directory names in messages show their control characters visibly"

# ---- no-animation: the menu program gets TALVERN_NO_ANIMATION=1 -----------------
cat >"$work/bin/talvern" <<'STANDIN'
#!/bin/sh
printf '%s\n' "${TALVERN_NO_ANIMATION-unset}" >>"$STATE"
exit 1
STANDIN
printf '# slow links\r\nno-animation\r\n' >"$conf"
run --
[ "$started" = 1 ] && [ -z "$out" ] || fail "conf no-animation: talvern saw \"$started\": $out"
rm -f "$conf"
run --
[ "$started" = unset ] || fail "without the setting talvern saw TALVERN_NO_ANIMATION=\"$started\""
pass "talvern-run.conf: no-animation gives the menu TALVERN_NO_ANIMATION=1"

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"
[ "$failures" -eq 0 ] || exit 1
echo "launcher_settings: all checks passed"
exit 0
