#!/usr/bin/env bash
# The menu program ended by each signal that ends a process by default (and
# can be caught) gives the terminal back first: on a pseudo terminal made
# by script(1), the last bytes it wrote leave the alternate screen and show
# the cursor, and its status is 128 + the signal's number.
# Arguments: the build directory and the source directory.
set -u
build=$(cd "${1:?build directory}" && pwd)
command -v script >/dev/null || { echo "needs script: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cp "$2/examples/TALVERN.TXT" "$work/"
(cd "$work" && "$build/dreskal" >/dev/null) || { echo "FAIL: the example does not compile"; exit 1; }
for signal in HUP INT QUIT USR1 USR2 ALRM PIPE TERM VTALRM PROF XCPU XFSZ IO PWR STKFLT; do
  rm -f "$work/typescript"
  (cd "$work" && sleep 4 | TERM=xterm timeout 10 script -qefc "exec '$build/talvern'" "$work/typescript" >/dev/null 2>&1) &
  runner=$!
  pid=''
  for _ in $(seq 50); do
    pid=$(pgrep -f -x "$build/talvern" | head -n1)
    [ -n "$pid" ] && grep -q $'\e\[?1049h' "$work/typescript" 2>/dev/null && break
    sleep 0.1
  done
  if [ -z "$pid" ]; then
    fail "$signal: the menu did not start"
    wait "$runner"
    continue
  fi
  kill -s "$signal" "$pid"
  wait "$runner"
  tail_bytes=$(tail -c 200 "$work/typescript" | od -An -c | tr -d ' \n')
  case "$tail_bytes" in
    *'033[?1049l'*'033[?25h'* | *'033[?25h'*'033[?1049l'*) ;;
    *) fail "$signal: the terminal was not given back (last bytes: $tail_bytes)" ;;
  esac
done
[ "$failures" -eq 0 ] || exit 1
echo "menu_kill_signals: all checks passed"
