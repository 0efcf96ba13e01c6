#!/usr/bin/env bash
# The words the three programs answer before any menu: --help and --version
# on standard output with exit code 0; talvern-run refusing "-c COMMAND" (as
# ssh and scp call a login shell) unless it is allowed by --allow-command, the
# environment or the menu's talvern-run.conf; and the safe-answers setting
# reaching talvern as TALVERN_SAFE_ANSWERS=1 from the option, the environment
# and the conf file, and never otherwise (a misspelt setting starts no menu).
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
launcher="$build/talvern-run"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
for program in "$build/talvern" "$build/dreskal" "$launcher"; do
  [ -x "$program" ] || { echo "FAIL: $program has not been built"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e-options.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(talvern_menu VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no version in CMakeLists.txt"; exit 1; }

# ---- --help and --version, before anything else of the program runs -------
# Run in an empty directory without a terminal: nothing else may happen.
mkdir -p "$work/empty"
for program in talvern dreskal talvern-run; do
  out=$(cd "$work/empty" && timeout 5 "$build/$program" --version 2>"$work/err" </dev/null)
  code=$?
  [ "$code" = 0 ] || fail "$program --version ended with $code"
  [ "$out" = "$program $version" ] || fail "$program --version printed \"$out\", not \"$program $version\""
  [ -s "$work/err" ] && fail "$program --version wrote to standard error: $(cat "$work/err")"
  out=$(cd "$work/empty" && timeout 5 "$build/$program" --help 2>"$work/err" </dev/null)
  code=$?
  [ "$code" = 0 ] || fail "$program --help ended with $code"
  case "$out" in
    "Usage: $program "*) ;;
    *) fail "$program --help does not start with its usage line: $(printf '%s' "$out" | head -n1)" ;;
  esac
  [ "$(printf '%s\n' "$out" | wc -l)" -le 24 ] || fail "$program --help is longer than a screen"
  [ -s "$work/err" ] && fail "$program --help wrote to standard error: $(cat "$work/err")"
  [ -z "$(ls -A "$work/empty")" ] || fail "$program --help or --version left files: $(ls -A "$work/empty")"
done
pass "--help and --version of the three programs"
# The compiler's own usage switch keeps its meaning and exit code.
(cd "$work/empty" && "$build/dreskal" -? >"$work/out" 2>&1)
code=$?
[ "$code" = 1 ] || fail "dreskal -? ended with $code, not 1"
grep -q "DRESKAL {source} {-O object} {-x} {-j}" "$work/out" || fail "dreskal -? no longer shows its usage text"

# ---- A stand-in menu program that notes its environment ------------------
fake="$work/fake"
mkdir -p "$fake/bin" "$fake/menu" "$fake/tmp"
cp "$launcher" "$fake/bin/talvern-run"
cat >"$fake/bin/talvern" <<'STANDIN'
#!/bin/sh
printf '%s\n' "${TALVERN_SAFE_ANSWERS-unset}" >>"$STATE/safe"
exit 1
STANDIN
chmod +x "$fake/bin/talvern"
echo data >"$fake/menu/TALVERN.DAT"

# Runs the stand-in cycle in the menu directory; sets $out and $code.
run_fake() {  # [env words...] -- [launcher words...]
  local environment=()
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  shift
  : >"$work/state/safe"  # what this run's talvern notes, and nothing older
  out=$(cd "$fake/menu" && env -u TALVERN_SAFE_ANSWERS -u TALVERN_ALLOW_COMMAND STATE="$work/state" \
    TMPDIR="$fake/tmp" "${environment[@]}" "$fake/bin/talvern-run" "$@" 2>&1 </dev/null)
  code=$?
}
mkdir -p "$work/state"
# What talvern saw in this run; nothing unless it was started exactly once.
safe_seen() { [ "$(wc -l <"$work/state/safe")" = 1 ] && cat "$work/state/safe"; }

# ---- -c COMMAND ------------------------------------------------------------
rm -f "$work/ran"
run_fake -- -c "touch $work/ran"
[ "$code" = 1 ] || fail "talvern-run -c ended with $code, not 1"
[ -e "$work/ran" ] && fail "talvern-run -c carried out the command"
case "$out" in
  *"does not carry out commands given with -c"*) pass "-c COMMAND is refused with a message" ;;
  *) fail "no clear message for -c: $out" ;;
esac
[ -s "$work/state/safe" ] && fail "the menu was started after -c"
for way in "option" "environment" "conf"; do
  rm -f "$work/ran" "$fake/menu/talvern-run.conf"
  case "$way" in
    option) run_fake -- --allow-command -c "touch $work/ran; exit 3" ;;
    environment) run_fake TALVERN_ALLOW_COMMAND=1 -- -c "touch $work/ran; exit 3" ;;
    conf)
      printf '# allowed for this menu\nallow-command   # for scp\n' >"$fake/menu/talvern-run.conf"
      run_fake -- -c "touch $work/ran; exit 3"
      ;;
  esac
  [ -e "$work/ran" ] || fail "-c allowed by the $way did not run the command: $out"
  [ "$code" = 3 ] || fail "-c allowed by the $way ended with $code, not the command's 3"
done
rm -f "$fake/menu/talvern-run.conf"
pass "-c COMMAND runs where it is allowed"

# ---- Safe answers reach the menu program --------------------------------
: >"$work/state/safe"
run_fake -- ; [ "$(safe_seen)" = unset ] || fail "without safe answers talvern saw TALVERN_SAFE_ANSWERS=$(safe_seen)"
run_fake TALVERN_SAFE_ANSWERS=0 -- ; [ "$(safe_seen)" = unset ] ||
  fail "TALVERN_SAFE_ANSWERS=0 reached talvern as $(safe_seen)"
run_fake -- --safe-answers; [ "$(safe_seen)" = 1 ] || fail "--safe-answers did not reach talvern: $(safe_seen)"
run_fake TALVERN_SAFE_ANSWERS=yes -- ; [ "$(safe_seen)" = 1 ] ||
  fail "TALVERN_SAFE_ANSWERS=yes from the environment did not reach talvern as 1: $(safe_seen)"
printf 'safe-answers\n' >"$fake/menu/talvern-run.conf"
run_fake -- ; [ "$(safe_seen)" = 1 ] || fail "safe-answers in talvern-run.conf did not reach talvern: $(safe_seen)"
printf 'save-answers\n' >"$fake/menu/talvern-run.conf"
run_fake -- ; [ -s "$work/state/safe" ] && fail "a menu was started after a misspelt setting"
[ "$code" = 1 ] || fail "a misspelt setting ended the cycle with $code, not 1"
case "$out" in
  *'unknown setting "save-answers"'*) ;;
  *) fail "a misspelt setting in talvern-run.conf gives no message: $out" ;;
esac
rm -f "$fake/menu/talvern-run.conf"
pass "safe answers reach talvern from the option, the environment and the conf file only"

# ---- Unknown long options ---------------------------------------------------
run_fake -- --no-such-option
[ "$code" = 1 ] || fail "an unknown option ended with $code, not 1"
case "$out" in
  *"unknown option --no-such-option"*) ;;
  *) fail "no message for an unknown option: $out" ;;
esac

left=$(find "$fake/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"
[ "$failures" -eq 0 ] || exit 1
echo "launcher_options: all checks passed"
exit 0
