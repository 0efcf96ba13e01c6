#!/usr/bin/env bash
# How much CPU the menu takes while it waits for a key.
#
#   bench/idle_cpu.sh BUILD_DIR [SECONDS] [LIMIT_PERCENT]
#
# Compiles examples/TALVERN.TXT with BUILD_DIR/dreskal, starts BUILD_DIR/talvern
# in a private tmux server (80x25, TERM=xterm-256color), lets the menu come
# up and settle, then leaves it alone for SECONDS (10) and reads the process's
# CPU time (utime + stime of /proc/PID/stat) and wake-ups (voluntary context
# switches of /proc/PID/status) before and after. Prints the CPU time as a
# percentage of one core and the wake-ups per second, and exits 1 when the
# percentage is above LIMIT_PERCENT (1). Needs bash, tmux, awk and /proc.
set -u
export LC_ALL=C.UTF-8

build=$(cd "${1:?usage: idle_cpu.sh BUILD_DIR [SECONDS] [LIMIT_PERCENT]}" && pwd)
seconds=${2:-10}
limit=${3:-1}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
talvern="$build/talvern"
dreskal="$build/dreskal"
. "$source_dir/tests/e2e/lib/tmux.bash"

for program in "$talvern" "$dreskal"; do
  [ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
done
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }

start_private_tmux talvern-idle talvern-idle

if ! copy_example_menu "$work"; then
  cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move the bar, RETURN chooses, ESC leaves."
THE_TITLE = "IDLE MENU"
VERSION = "Version %"
MENU_TITLE = "Main Menu"
"Entry", 1
"An entry."
**
echo entry
**
SOURCE
fi
compile_menu "$work" && [ -f "$work/TALVERN.DAT" ] \
  || { echo "dreskal could not compile the menu" >&2; exit 2; }

tmux_ new-session -d -x 80 -y 25 -e TERM=xterm-256color -e LANG=C.UTF-8 \
  "export TERM=xterm-256color LANG=C.UTF-8; cd '$work' && echo \$\$ >pid && exec '$talvern'"
menu_up() { [ -s "$work/pid" ] && tmux_ capture-pane -p | grep -q '╔'; }
wait_until 10 menu_up
pid=$(cat "$work/pid" 2>/dev/null)
[ -n "$pid" ] && [ -d "/proc/$pid" ] || { echo "talvern did not start" >&2; exit 2; }
# Let the description pane and the preloading finish first.
sleep 2

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }   # utime + stime
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status"; }
now() { date +%s.%N; }

t0=$(now); c0=$(ticks); w0=$(wakeups)
sleep "$seconds"
t1=$(now); c1=$(ticks); w1=$(wakeups)
[ -d "/proc/$pid" ] || { echo "talvern ended while idle" >&2; exit 2; }
hz=$(getconf CLK_TCK)

awk -v c0="$c0" -v c1="$c1" -v w0="$w0" -v w1="$w1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v limit="$limit" '
BEGIN {
  elapsed = t1 - t0
  cpu = (c1 - c0) / hz
  pct = 100 * cpu / elapsed
  printf "idle_seconds: %.2f\n", elapsed
  printf "cpu_seconds: %.3f\n", cpu
  printf "idle_cpu_pct: %.2f\n", pct
  printf "wakeups_per_s: %.2f\n", (w1 - w0) / elapsed
  printf "limit_pct: %s\n", limit
  if (pct > limit) { print "result: over the limit"; exit 1 }
  print "result: ok"
}'
