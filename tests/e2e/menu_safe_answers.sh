#!/usr/bin/env bash
# Safe answers in a real terminal: the menu program run with
# TALVERN_SAFE_ANSWERS=1 gives every hostile answer as one single-quoted
# word to the variable TALVERN_ANSWER_1 and the commands use it, byte for
# byte, and the written commands, run through /bin/sh, do
# what the menu says and nothing else. Without the variable the same answer
# is shell syntax, as it always was (which shows that the marks below would
# be seen).
# Arguments: the build directory and the source directory.
set -u
export LC_ALL=C.UTF-8

. "$(dirname "$0")/lib/tmux.bash"
start_check answers "$1" "$2" talvern dreskal

cat >"$work/TALVERN.TXT" <<'SOURCE'
CURSOR_TXT = "Arrows move, RETURN chooses, ESC leaves"
THE_TITLE = "ANSWERS TEST"
VERSION = "Menu %"
MENU_TITLE = "Main Menu"
HOUR_FLAG = 24
"Echo"
"Writes what you type, twice."
**
printf '%s\n' $1"Text? " >>out.txt
printf '%s\n' $1 >>again.txt
**
SOURCE
compile_menu_or_stop "$work"

# The menu run in a fresh directory $run, with the answer typed at the
# prompt; $rc is its exit code ("" when it never ended). The environment
# words go before the program.
run_menu() {  # name answer [NAME=value...]
  local name=$1 answer=$2
  shift 2
  run="$work/$name"
  mkdir -p "$run"
  cp "$work/TALVERN.DAT" "$run/"
  tmux_ new-session -d -s "$name" -x 80 -y 25 \
    "cd '$run' && env TERM=xterm-256color LANG=C.UTF-8 $* '$talvern' 2>err.txt; echo \$? >rc.txt; sleep 600" \; \
    set -s escape-time 0 >/dev/null
  rc=""
  if ! wait_for_pane "$name" -F "Main Menu" 10; then
    fail "$name: the menu did not come up"
    return
  fi
  tmux_ send-keys -t "$name" Enter
  if ! wait_for_pane "$name" -F "Text?" 10; then
    fail "$name: the prompt did not come up"
    return
  fi
  [ -z "$answer" ] || tmux_ send-keys -t "$name" -l "$answer"
  tmux_ send-keys -t "$name" Enter
  if wait_until 10 test -s "$run/rc.txt"; then
    rc=$(cat "$run/rc.txt")
  else
    fail "$name: the menu did not end"
  fi
}

# The command lines of a batch file (between "Echo off" and the restart
# and chain lines), without their carriage returns, run through /bin/sh in
# the run's directory, as the cycle runs them.
run_commands() {
  sed -e '1d' -e 's/\r$//' "$run/MENUSUB1.BAT" | head -n -2 >"$run/commands.sh"
  (cd "$run" && /bin/sh commands.sh >/dev/null 2>&1)
}

# Marks that a command would make if an answer were taken as shell syntax.
marks() { find "$work" -name 'mark*' | sort | tr '\n' ' '; }

restart=$'talvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n'
n=0
for answer in '; touch mark1' '$(touch mark2)' '`touch mark3`' 'x | touch mark4' \
  "it's \"quoted\" && touch mark5" "'; touch mark6; echo '" 'a\b $HOME > mark7' ''; do
  n=$((n + 1))
  run_menu "safe$n" "$answer" TALVERN_SAFE_ANSWERS=1
  [ "$rc" = 0 ] || { fail "safe$n: exit code \"$rc\" for answer [$answer]"; continue; }
  quoted="'${answer//\'/\'\\\'\'}'"
  expected="Echo off"$'\r\n'"TALVERN_ANSWER_1=$quoted"$'\r\n'"printf '%s\\n' \"\$TALVERN_ANSWER_1\" >>out.txt"$'\r\n'"printf '%s\\n' \"\$TALVERN_ANSWER_1\" >>again.txt"$'\r\n'$restart
  if [ "$(od -An -c "$run/MENUSUB1.BAT")" != "$(printf '%s' "$expected" | od -An -c)" ]; then
    fail "safe$n: the batch file for answer [$answer] is not as expected:"
    od -c "$run/MENUSUB1.BAT"
    continue
  fi
  run_commands
  [ "$(cat "$run/out.txt" 2>/dev/null)" = "$answer" ] ||
    fail "safe$n: the command printed [$(cat "$run/out.txt" 2>/dev/null)], not the answer [$answer]"
  [ "$(cat "$run/again.txt" 2>/dev/null)" = "$answer" ] ||
    fail "safe$n: the answer code gave [$(cat "$run/again.txt" 2>/dev/null)], not [$answer]"
  [ -z "$(marks)" ] && pass "safe$n: [$answer] reached the command as one word and nothing else ran"
  [ -z "$(marks)" ] || fail "safe$n: answer [$answer] ran shell text: $(marks)"
done

# Without the variable the answer goes in as typed.
run_menu plain '; touch mark1'
if [ "$rc" = 0 ]; then
  expected="Echo off"$'\r\n'"printf '%s\\n' ; touch mark1 >>out.txt"$'\r\n'"printf '%s\\n' ; touch mark1 >>again.txt"$'\r\n'$restart
  [ "$(od -An -c "$run/MENUSUB1.BAT")" = "$(printf '%s' "$expected" | od -An -c)" ] ||
    fail "plain: the batch file is not the one written as typed"
  run_commands
  [ -e "$run/mark1" ] || fail "plain: the answer as typed was not run as shell text, so the marks prove nothing"
  rm -f "$run/mark1"
else
  fail "plain: exit code \"$rc\""
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "answers: all checks passed"
exit 0
