#!/bin/sh
# talvern-run: the menu cycle on Linux.
#
#   talvern-run [--menu-dir DIRECTORY] [number] [switches]
#
# Starts the menu program talvern (installed beside this script) and, each
# time the user chooses a command, runs the commands that talvern wrote into
# its submit batch file and starts the menu again, until the user leaves the
# menu with Escape. The number and the switches (-1, -2, -x, -s, -b) go to
# the first talvern as they are; later runs take theirs from the restart line
# of the batch file (so they carry expert mode, the file number and the open
# submenu, as the batch files always have).
#
# The menu: talvern looks for TALVERN.DAT in its current directory and then
# in the directories of PATH. The menu directory is the directory the cycle
# was started in, or the one given with --menu-dir; a TALVERN.DAT there is
# made visible in talvern's working directory, so it is found first. With no
# TALVERN.DAT in the menu directory the PATH search finds it as usual
# (relative PATH entries are taken from the directory the cycle started in).
#
# The commands: all command lines of one submission run in one /bin/sh, one
# after the other (a failing command does not stop the ones after it). They
# start in the directory where the cycle was started, so a cd in one line
# affects the lines after it but not the next submission. They read from and
# write to the terminal. The menu screen comes back right after the last
# command; to read a command's output first, end the commands with the line
#   pause
# (a shell function of the cycle that shows "Press Enter to continue . . ."
# and waits for Enter), or with any command that waits, e.g. read dummy.
# Ctrl-C stops the running command (and the rest of that submission) and
# brings the menu back.
#
# The batch files: MENUSUB1.BAT and MENUSUB2.BAT are written by talvern into
# a private working directory of this cycle (made with mktemp -d under
# $TMPDIR, or /tmp, with mode 0700, named talvern-run.XXXXXX), so two menus
# running at the same time never touch each other's files. The directory is
# removed when the cycle ends. Each file is read whole and checked before any
# of its commands runs: "Echo off" is ignored, the last two lines must be the
# restart line ("talvern [NN] -x|-s -1|-2") and the chain line
# ("IF NOT ERRORLEVEL 1 MENUSUB1|MENUSUB2"); these two are read as data, never
# run as shell text.
#
# Exit code: the last exit code of talvern: 1 after Escape or after a failure
# that talvern reported; the cycle also ends with 1 (and a message) when a
# batch file is missing or not in the form above.

set -u

program_name='talvern-run'
say() { printf '%s: %s\n' "$program_name" "$*" >&2; }

launcher_dir=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
talvern=$launcher_dir/talvern
if [ ! -x "$talvern" ]; then
  say "cannot find the menu program $talvern"
  exit 1
fi

start_dir=$(pwd) || exit 1
menu_dir=$start_dir
if [ "$#" -ge 1 ] && [ "$1" = "--menu-dir" ]; then
  if [ "$#" -lt 2 ]; then
    say "--menu-dir needs a directory"
    exit 1
  fi
  menu_dir=$(CDPATH='' cd -- "$2" 2>/dev/null && pwd) || {
    say "no such directory: $2"
    exit 1
  }
  if [ ! -f "$menu_dir/TALVERN.DAT" ]; then
    say "no TALVERN.DAT in $menu_dir"
    exit 1
  fi
  shift 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-run.XXXXXX") || {
  say "cannot make a private working directory"
  exit 1
}
chmod 700 "$work" || exit 1
cleanup() { rm -rf -- "$work"; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 143' TERM
# Ctrl-C ends the running command (which gets the signal itself); the cycle
# goes on with the menu.
trap ':' INT

if [ -f "$menu_dir/TALVERN.DAT" ]; then
  ln -s "$menu_dir/TALVERN.DAT" "$work/TALVERN.DAT" || exit 1
fi

# PATH for talvern, which runs in the private directory: relative entries
# are made to name what they name from the start directory.
path_from_start() {
  rest=$1
  result=''
  separator=''
  while :; do
    entry=${rest%%:*}
    case "$entry" in
      /* | '') ;;
      *) entry=$start_dir/$entry ;;
    esac
    result=$result$separator$entry
    separator=:
    case "$rest" in
      *:*) rest=${rest#*:} ;;
      *) break ;;
    esac
  done
  printf '%s' "$result"
}
if [ -n "${PATH+set}" ]; then
  talvern_path=$(path_from_start "$PATH")
fi

# The batch file that talvern writes with these arguments: MENUSUB2.BAT when
# the last of the switches -1 and -2 is -2, otherwise MENUSUB1.BAT.
batch_for() {
  batch_name=MENUSUB1.BAT
  for word in "$@"; do
    case "$word" in
      -1*) batch_name=MENUSUB1.BAT ;;
      -2*) batch_name=MENUSUB2.BAT ;;
    esac
  done
}

# Reads a batch file written by talvern: the command lines go into the script
# $work/commands (after the cycle's own definitions), the restart line into
# $restart and the chain line into $chain. Fails on anything else.
read_batch() {
  batch_file=$1
  script=$work/commands
  cat >"$script" <<'DEFINITIONS' || return 1
pause() {
  printf 'Press Enter to continue . . .'
  read -r talvern_run_dummy
}
DEFINITIONS
  line_number=0
  cr=$(printf '\r')
  first='' second=''
  have=0
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    line=${line%"$cr"}
    if [ "$line_number" -eq 1 ]; then
      [ "$line" = "Echo off" ] || return 1
      continue
    fi
    if [ "$have" -eq 2 ]; then
      printf '%s\n' "$first" >>"$script" || return 1
      first=$second
      second=$line
    elif [ "$have" -eq 1 ]; then
      second=$line
      have=2
    else
      first=$line
      have=1
    fi
  done <"$batch_file"
  [ "$have" -eq 2 ] || return 1
  restart=$first
  chain=$second
  case "$restart" in
    "talvern -"[xs]" -"[12]) ;;
    "talvern "[0-9][0-9]" -"[xs]" -"[12]) ;;
    *) return 1 ;;
  esac
  case "$chain" in
    "IF NOT ERRORLEVEL 1 MENUSUB1" | "IF NOT ERRORLEVEL 1 MENUSUB2") ;;
    *) return 1 ;;
  esac
  return 0
}

batch_for "$@"
code=0
while :; do
  rm -f -- "$work/$batch_name"
  (
    cd -- "$work" || exit 1
    if [ -n "${talvern_path+set}" ]; then PATH=$talvern_path; export PATH; fi
    exec "$talvern" "$@"
  )
  code=$?
  [ "$code" -eq 0 ] || break
  if [ ! -f "$work/$batch_name" ]; then
    say "talvern ended without writing $batch_name"
    code=1
    break
  fi
  if ! read_batch "$work/$batch_name"; then
    say "$batch_name is not a batch file as talvern writes them; nothing was run"
    code=1
    break
  fi
  # The restart line names the program and its arguments, all of them plain
  # words checked above: they become the arguments of the next talvern.
  set -f
  # shellcheck disable=SC2086
  set -- ${restart#talvern }
  set +f
  batch_for "$@"
  if [ "IF NOT ERRORLEVEL 1 ${batch_name%.BAT}" != "$chain" ]; then
    say "the chain line of the batch file does not name the file the restart writes; nothing was run"
    code=1
    break
  fi
  (cd -- "$start_dir" && exec /bin/sh "$script")
done
exit "$code"
