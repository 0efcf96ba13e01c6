# Shared pieces of the terminal checks and of bench/idle_cpu.sh: a private
# tmux server with its work directory, waiting for what a pane shows, the
# menu compiled, and the checks that the terminal is given back as it was.
# Sourced, not run; everything here is a function or a variable the
# functions use.

# Ends the script as skipped (77) where tmux is missing, and as failed (1)
# where one of the given programs has not been built.
require_tmux_and_programs() {  # program...
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: skipped"
    exit 77
  fi
  local program
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "FAIL: $program has not been built"
      exit 1
    fi
  done
}

# The start of a terminal check, from its two arguments (the build directory
# and the source directory): $build, $source_dir, the programs' paths
# ($talvern, $dreskal, $launcher), tmux and the named programs required, and
# a private tmux server with its work directory ($work, as its physical path).
start_check() {  # name build-directory source-directory [program...]
  local name=$1 program
  build=$(cd "${2:?build directory}" && pwd)
  source_dir=$(cd "${3:?source directory}" && pwd)
  shift 3
  talvern="$build/talvern" dreskal="$build/dreskal" launcher="$build/talvern-run"
  local programs=()
  for program in "$@"; do programs+=("$build/$program"); done
  require_tmux_and_programs "${programs[@]}"
  start_private_tmux "talvern-e2e-$name" "talvern-$name"
  work=$(cd "$work" && pwd -P)
}

# A fresh work directory ($work) and a private tmux server on the socket
# $socket, both gone when the script ends.
start_private_tmux() {  # directory prefix, socket prefix
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  socket="$2-$$-$RANDOM"
  trap cleanup EXIT
}
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}

# Counted failures and reported passes.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Runs the command every tenth of a second until it succeeds, for at most
# the given whole number of seconds; fails when it never does.
wait_until() {  # seconds command...
  local i tenths=$(($1 * 10))
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Whether the pane of a session shows a pattern (grep's -F, -E or -G).
pane_shows() {  # session grep-mode pattern
  tmux_ capture-pane -p -t "$1" | grep -q "$2" -- "$3"
}

# Waits until the pane of a session shows a pattern.
wait_for_pane() {  # session grep-mode pattern seconds
  wait_until "$4" pane_shows "$1" "$2" "$3"
}

# A shell in a fresh 80x25 session without a status line, started in the
# given directory with TERM=xterm-256color, LANG=C.UTF-8 and any more
# variables given as NAME=value words.
start_shell() {  # session directory [NAME=value...]
  local name=$1 dir=$2
  shift 2
  tmux_ new-session -d -s "$name" -x 80 -y 25 \
    "cd '$dir' && env TERM=xterm-256color LANG=C.UTF-8 $* PS1='$ ' bash --norc --noprofile"
  tmux_ set-option -t "$name" status off >/dev/null
  tmux_ resize-window -t "$name" -x 80 -y 25 >/dev/null 2>&1
}

# Clears the screen of a session and runs a command line in its shell, waits
# for a menu that shows the title, leaves it with Escape and waits for the command's end: a pass
# "WHAT: TITLE", or a failure that shows the pane (the menu is then left as
# well as it can be, so that the session takes the next command).
expect_menu() {  # session what title command-line
  tmux_ send-keys -t "$1" "clear; $4; echo \"EXIT=\$?\"" Enter
  if wait_for_pane "$1" -F "$3" 8; then
    pass "$2: $3"
    sleep 0.5
    tmux_ send-keys -t "$1" Escape
    wait_for_pane "$1" -E 'EXIT=[0-9]' 5 || fail "$2: Escape did not end the cycle"
  else
    fail "$2: the screen does not show \"$3\""
    tmux_ capture-pane -p -J -t "$1" | grep -v '^$' | tail -n 10
    tmux_ send-keys -t "$1" Escape
    wait_for_pane "$1" -E 'EXIT=[0-9]' 5 || tmux_ send-keys -t "$1" C-c
  fi
  sleep 0.2
}

# Copies the example menu source of $source_dir into a directory as
# TALVERN.TXT; fails, copying nothing, where there is no example.
copy_example_menu() {  # directory
  [ -f "$source_dir/examples/TALVERN.TXT" ] && cp "$source_dir/examples/TALVERN.TXT" "$1/TALVERN.TXT"
}

# Runs $dreskal in a directory with the given arguments, its output in
# dreskal.out there; dreskal's exit code.
compile_menu() {  # directory [argument...]
  local dir=$1
  shift
  (cd "$dir" && "$dreskal" "$@" >dreskal.out 2>&1)
}

# The same, for a menu a check cannot do without: when no TALVERN.DAT comes
# of it, the compiler's messages are shown and the check fails at once.
compile_menu_or_stop() {  # directory
  if ! compile_menu "$1" || [ ! -f "$1/TALVERN.DAT" ]; then
    cat "$1/dreskal.out"
    echo "FAIL: dreskal did not build the menu"
    exit 1
  fi
}

# After the menu has ended in the shell of a session: the normal screen,
# the cursor shown, and the terminal modes echo and icanon put back.
check_terminal_given_back() {  # session
  [ "$(tmux_ display -p -t "$1" '#{alternate_on}')" = 0 ] || fail "the terminal is left in the alternate screen"
  [ "$(tmux_ display -p -t "$1" '#{cursor_flag}')" = 1 ] || fail "the cursor is left hidden"
  # The line discipline: typed text is echoed and a line is read as usual.
  tmux_ send-keys -t "$1" "stty -a | tr ' ' '\\n' | grep -xE -- '-?(echo|icanon)' | tr '\\n' ' '; echo STTY" Enter
  wait_for_pane "$1" -F "STTY" 5
  local stty_line
  stty_line=$(tmux_ capture-pane -p -t "$1" | grep -E '(^| )-?icanon' | tail -n1)
  case "$stty_line" in
    *-icanon* | *-echo\ *) fail "terminal modes not put back: $stty_line" ;;
  esac
  printf '%s\n' "$stty_line" | grep -q 'icanon' || fail "could not read the terminal modes"
}
