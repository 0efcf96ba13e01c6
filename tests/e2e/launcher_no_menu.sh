#!/usr/bin/env bash
# talvern-run where no place holds a menu: the menu program's own "Can't
# find TALVERN.DAT" stays, and the launcher adds one line that names the
# places it looked in, in the order it looked (the current directory, the
# user's talvern directory, each of XDG_CONFIG_DIRS, PATH) and what to do;
# exit code 1. A place passed over keeps its own line before it. Where a
# menu is found the line never comes.
# Arguments: the build directory and the source directory.
set -u

build=$1
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in talvern talvern-run dreskal; do
  [ -x "$build/$program" ] || { echo "FAIL: $build/$program has not been built"; exit 1; }
done
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
mkdir -p "$work/here" "$work/home" "$work/xdg1" "$work/xdg2" "$work/tmp"

run() {  # environment... (the launcher's output, its exit code in $code)
  out=$(cd "$work/here" && env -i PATH="$work/none:/usr/bin:/bin" TERM=xterm-256color TMPDIR="$work/tmp" "$@" \
    "$build/talvern-run" 2>&1 </dev/null)
  code=$?
}

while IFS='|' read -r what environment places own; do
  if [[ "$places" == */etc/xdg/talvern* ]] && [ -e /etc/xdg/talvern/TALVERN.DAT ]; then
    echo "skipped: $what (this machine has a system menu)"
    continue
  fi
  # shellcheck disable=SC2086
  run $environment
  want="talvern-run: no menu was found in $places or the directories of PATH; put a TALVERN.TXT in the current directory$own (it is compiled at the start), or name a menu's directory with --menu-dir (see talvern-run(1))"
  [ "$code" = 1 ] || fail "$what: exit code $code, not 1"
  [[ "$out" == *"Can't find TALVERN.DAT"* ]] || fail "$what: the menu program's message is missing: $out"
  [[ "$out" == *"Can't find TALVERN.DAT"*"$want"* ]] && pass "$what: where it looked and what to do" ||
    fail "$what: '$out', not '$want'"
done <<CASES
HOME and the system places|HOME=$work/home|$work/here, $work/home/.config/talvern, /etc/xdg/talvern| or in $work/home/.config/talvern
XDG_CONFIG_HOME and two XDG_CONFIG_DIRS|HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg1:$work/xdg2|$work/here, $work/config/talvern, $work/xdg1/talvern, $work/xdg2/talvern| or in $work/config/talvern
no home at all|XDG_CONFIG_DIRS=$work/xdg1|$work/here, $work/xdg1/talvern|
CASES

# A menu passed over: its line first, then the one of the places.
mkdir -p "$work/xdg1/talvern"
cp "$(dirname "$0")/menus/hello.txt" "$work/xdg1/talvern/TALVERN.TXT"
chmod 0777 "$work/xdg1/talvern"
run XDG_CONFIG_DIRS="$work/xdg1"
[[ "$out" == *"the menu in $work/xdg1/talvern is passed over"*"Can't find TALVERN.DAT"*"no menu was found in $work/here, $work/xdg1/talvern or"* ]] &&
  pass "a place passed over keeps its line" || fail "a place passed over: $out"
chmod 0755 "$work/xdg1/talvern"

# A menu found: no such line.
run XDG_CONFIG_DIRS="$work/xdg1" TALVERN_LINES=1
[[ "$out" == *"no menu was found"* ]] && fail "a menu found still gets the line: $out" ||
  pass "a menu found gets no such line"

[ "$failures" -eq 0 ] || exit 1
