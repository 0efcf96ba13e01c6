#!/bin/sh
# talvern-run: the menu cycle on Linux.
#
#   talvern-run [options] [--] [number] [switches]
#
# Starts the menu program talvern (installed beside this script) and, each
# time the user chooses a command, runs the commands that talvern wrote into
# its submit batch file and starts the menu again, until the user leaves the
# menu with Escape. The number and the switches (-1, -2, -x, -s, -b) go to
# the first talvern as they are; later runs take theirs from the restart line
# of the batch file (so they carry expert mode, the file number and the open
# submenu, as the batch files always have).
#
# The number may stand anywhere among the switches (it goes to talvern
# first); a second number, or any other word, ends the cycle before any
# menu. The source is looked at again at every return to the menu (see
# Compiling below); dreskal runs with --quiet, and when it reported a warning
# or an error and the input is a terminal, the cycle waits for Enter before
# the menu covers its messages.
#
# Options (before the number and the switches):
#   --menu-dir DIR, --menu-dir=DIR   the menu directory (see below)
#   --no-compile      never run dreskal, even for a changed TALVERN.TXT
#   --safe-answers    every typed answer reaches the shell as one word
#   --allow-command   carry out "-c COMMAND" (refused otherwise)
#   --lines           the menu as lines (every talvern of the cycle is
#                     started with TALVERN_LINES=1 in its environment)
#   --cursor-on-bar   the cursor on the highlighted entry (likewise
#                     TALVERN_CURSOR_ON_BAR=1)
#   --no-mouse        no mouse reports (likewise TALVERN_NO_MOUSE=1)
#   --reload          the menu read again when TALVERN.DAT is replaced
#                     (likewise TALVERN_RELOAD=1)
#   --help, --version
#
# The menu directory is the first of:
#   1. the directory given with --menu-dir;
#   2. the current directory, if it holds TALVERN.DAT or TALVERN.TXT;
#   3. $XDG_CONFIG_HOME/talvern (~/.config/talvern when the variable is
#      unset), if it holds one of them;
#   4. each directory of $XDG_CONFIG_DIRS (/etc/xdg when unset) with
#      /talvern appended, in order, if it holds one of them.
# A place of 2 to 4 is used only when it is trusted: the directory belongs
# to the user, or to root and no one else may write it, and its TALVERN.DAT,
# TALVERN.TXT and talvern-run.conf (where there; a link and what it names)
# belong to the user or to root. Another place is passed over with a line
# that says why, and the search goes on. The directory of --menu-dir is used
# whoever owns it.
# Without one, talvern looks for TALVERN.DAT along PATH as it always does
# (relative PATH entries are taken from the directory the cycle started in).
# The TALVERN.DAT of the menu directory is made visible in talvern's working
# directory, so it is found first.
#
# Compiling: when the menu directory holds a TALVERN.TXT newer than its
# TALVERN.DAT (or no TALVERN.DAT), dreskal is run there first and its
# messages are shown; a failed build ends the cycle with exit code 1 before
# any menu. At every return to the menu the same is done again, except that
# a failed build keeps the older menu and is not tried again until the
# source changes. Only the user's own TALVERN.TXT in a directory of the user's own
# is compiled, and only over a TALVERN.DAT that is a regular file (not a
# link); otherwise, and in a directory that cannot be written, the older
# TALVERN.DAT is shown with a line that says why it was not rebuilt, and
# without one the cycle ends with exit code 1. --no-compile turns this off.
#
# Settings of a menu: a file talvern-run.conf in the menu directory may hold
# the lines "safe-answers", "no-compile" and "allow-command" (each like the
# option of that name; "#" starts a comment; a CR before the line end is
# allowed). Any other line, and a conf file that cannot be read or is not a
# regular file, end the cycle with exit code 1 before any menu. The
# environment variables TALVERN_SAFE_ANSWERS and TALVERN_ALLOW_COMMAND set
# to 1, yes, true or on (in any case) do the same; 0, no, false or off (or
# the variable unset) leave the setting off, and any other value ends the
# cycle with exit code 1 before any menu.
#
# Messages show the control characters of names and of lines from a file in
# a visible form (^[ for ESC, \x9b for the C1 character CSI).
#
# Safe answers: talvern is started with TALVERN_SAFE_ANSWERS=1 in its
# environment and then writes every inserted answer as one single-quoted
# shell word; without safe answers the variable is removed from talvern's
# environment and the answers are written as typed.
#
# A login shell: called as "talvern-run -c COMMAND" (as ssh and scp call a
# login shell), the cycle refuses with a message and exit code 1, unless
# --allow-command, a conf line or TALVERN_ALLOW_COMMAND=1 allows it; then
# COMMAND is run by /bin/sh -c.
#
# The commands: all command lines of one submission run in one /bin/sh, one
# after the other (a failing command does not stop the ones after it). They
# start in the directory where the cycle was started, so a cd in one line
# affects the lines after it but not the next submission. They read from and
# write to the terminal. The shell's name ($0, and in its messages) is
# "menu entry", and its line numbers count the entry's command lines. The
# menu screen comes back right after the last command; to read a command's
# output first, end the commands with the line
#   pause
# (a shell function of the cycle that shows "Press Enter to continue . . ."
# and waits for Enter), or with any command that waits, e.g. read dummy.
# When the last command ends with a status other than 0, the cycle says so in
# one line and waits for Enter before the menu comes back. Ctrl-C stops the
# running command (and the rest of that submission). TALVERN_SHELL holds the
# user's shell for the commands: $SHELL, or /bin/sh when that is this
# launcher (a login menu).
#
# The terminal: its settings are saved before each talvern; when talvern is
# ended by a signal (even SIGKILL), they are put back, with a message, and
# the cycle ends with talvern's exit status.
#
# The batch files: MENUSUB1.BAT and MENUSUB2.BAT are written by talvern into
# a private working directory of this cycle (made with mktemp -d under
# $TMPDIR, or /tmp, with mode 0700, named talvern-run.XXXXXX), so two menus
# running at the same time never touch each other's files. The directory is
# removed when the cycle ends, and with it the answers given in this cycle
# (the file "answers" there, named to talvern in TALVERN_ANSWER_HISTORY, from
# which Up at a question brings back the last answer to the same question).
# Each file is read whole and checked before any
# of its commands runs: "Echo off" is ignored, the last two lines must be the
# restart line ("talvern [NN] -x|-s -1|-2") and the chain line
# ("IF NOT ERRORLEVEL 1 MENUSUB1|MENUSUB2"); these two are read as data, never
# run as shell text.
#
# Exit code: 0 after Escape (talvern makes the file named in
# TALVERN_ESCAPE_NOTE, as its exit code 1 is also that of a failure); 1
# after a failure that talvern reported; the cycle also ends with 1 (and a
# message) when a batch file is missing or not in the form above, or the
# menu cannot be found or built, or its settings or its command line cannot
# be read.

set -u

program_name='talvern-run'
program_version='@TALVERN_VERSION@'
# Text with its control characters in a visible form: ^@ to ^_ and ^? for
# the ASCII ones, \x80 to \x9f for the C1 ones (written in UTF-8 as C2 80 to
# C2 9F, or as a single byte outside a UTF-8 sequence); everything else as
# it stands.
visible() {
  printf '%s' "$1" | od -An -v -b | {
    held=0 more=0
    while read -r line; do
      for octal in $line; do
        byte=$((0$octal))
        if [ "$held" -eq 1 ]; then
          held=0
          if [ "$byte" -ge 128 ] && [ "$byte" -le 159 ]; then
            printf '\\x%02x' "$byte"
            continue
          fi
          printf '\302'
          [ "$byte" -ge 160 ] && [ "$byte" -le 191 ] && { printf '%b' "\\0$octal"; continue; }
        elif [ "$more" -gt 0 ]; then
          if [ "$byte" -ge 128 ] && [ "$byte" -le 191 ]; then
            more=$((more - 1))
            printf '%b' "\\0$octal"
            continue
          fi
          more=0
        fi
        if [ "$byte" -lt 32 ]; then
          printf '^%b' "\\0$(printf '%o' $((byte + 64)))"
        elif [ "$byte" -eq 127 ]; then
          printf '^?'
        elif [ "$byte" -lt 127 ]; then
          printf '%b' "\\0$octal"
        elif [ "$byte" -le 159 ]; then
          printf '\\x%02x' "$byte"
        elif [ "$byte" -eq 194 ]; then
          held=1
        else
          if [ "$byte" -ge 195 ] && [ "$byte" -le 223 ]; then more=1
          elif [ "$byte" -ge 224 ] && [ "$byte" -le 239 ]; then more=2
          elif [ "$byte" -ge 240 ] && [ "$byte" -le 244 ]; then more=3
          fi
          printf '%b' "\\0$octal"
        fi
      done
    done
    [ "$held" -eq 0 ] || printf '\302'
  }
}

# A message of the cycle, on standard error; names and lines of files in it
# show their control characters as visible() does.
say() { printf '%s: %s\n' "$program_name" "$(visible "$*")" >&2; }

usage() {
  cat <<'USAGE'
Usage: talvern-run [options] [--] [number] [-1|-2] [-x|-s] [-b]
Runs the menu talvern, the commands chosen in it, and the menu again,
until Escape.

Options:
  --menu-dir DIR      the menu directory (also --menu-dir=DIR); without it:
                      the current directory if it holds TALVERN.DAT or
                      TALVERN.TXT, else $XDG_CONFIG_HOME/talvern, else each
                      $XDG_CONFIG_DIRS/talvern, else talvern's PATH search
  --no-compile        do not run dreskal on a changed TALVERN.TXT
  --safe-answers      every typed answer reaches the shell as one literal word
  --allow-command     carry out -c COMMAND (refused by default)
  --lines             the menu as numbered lines and plain questions, for a
                      screen reader or a simple terminal
  --cursor-on-bar     the terminal's cursor on the highlighted entry
  --no-mouse          no mouse reports
  --reload            the menu read again when TALVERN.DAT is replaced
  --help              show this text
  --version           show the version

The number (anywhere among the switches) opens that main-menu entry at once;
-x expert mode, -s no expert mode, -b monochrome. Exit code 0 after Escape,
1 after a failure. See talvern-run(1).
USAGE
}

# The directory of this script, through any symbolic links to it (a link in
# ~/bin still finds talvern beside the real file).
self=$(readlink -f -- "$0" 2>/dev/null) || self=$0
[ -n "$self" ] || self=$0
launcher_dir=$(CDPATH='' cd -- "$(dirname -- "$self")" && pwd -P) || exit 1
talvern=$launcher_dir/talvern

safe_answers=0
allow_command=0
no_compile=0

menu_dir_option=''
have_menu_dir_option=0
while [ "$#" -gt 0 ]; do
  case "$1" in
    --help)
      usage
      exit 0
      ;;
    --version)
      printf '%s %s\n' "$program_name" "$program_version"
      exit 0
      ;;
    --menu-dir)
      if [ "$#" -lt 2 ]; then
        say "--menu-dir needs a directory"
        exit 1
      fi
      menu_dir_option=$2
      have_menu_dir_option=1
      shift 2
      ;;
    --menu-dir=*)
      menu_dir_option=${1#--menu-dir=}
      have_menu_dir_option=1
      shift
      ;;
    --no-compile) no_compile=1; shift ;;
    --safe-answers) safe_answers=1; shift ;;
    --allow-command) allow_command=1; shift ;;
    --lines) TALVERN_LINES=1; export TALVERN_LINES; shift ;;
    --cursor-on-bar) TALVERN_CURSOR_ON_BAR=1; export TALVERN_CURSOR_ON_BAR; shift ;;
    --no-mouse) TALVERN_NO_MOUSE=1; export TALVERN_NO_MOUSE; shift ;;
    --reload) TALVERN_RELOAD=1; export TALVERN_RELOAD; shift ;;
    --)
      shift
      break
      ;;
    --*)
      say "unknown option $1 (talvern-run --help lists the options)"
      exit 1
      ;;
    *) break ;;
  esac
done

# Yes-or-no settings from the environment: unset is no; set, the value must
# be one of 1, yes, true, on or 0, no, false, off (in any case). Anything
# else ends the cycle before any menu, so that a mistyped "no" never counts
# as yes, nor a mistyped "yes" as no.
from_environment() {  # variable "set"-if-set value; echoes 1 or 0
  if [ -z "$2" ]; then
    echo 0
    return 0
  fi
  case "$3" in
    1 | [Yy][Ee][Ss] | [Tt][Rr][Uu][Ee] | [Oo][Nn]) echo 1 ;;
    0 | [Nn][Oo] | [Ff][Aa][Ll][Ss][Ee] | [Oo][Ff][Ff]) echo 0 ;;
    *)
      say "$1=\"$3\" is neither yes nor no (1, yes, true, on or 0, no, false, off); nothing is started"
      return 1
      ;;
  esac
}
environment_safe_answers=$(from_environment TALVERN_SAFE_ANSWERS \
  "${TALVERN_SAFE_ANSWERS+set}" "${TALVERN_SAFE_ANSWERS-}") || exit 1
environment_allow_command=$(from_environment TALVERN_ALLOW_COMMAND \
  "${TALVERN_ALLOW_COMMAND+set}" "${TALVERN_ALLOW_COMMAND-}") || exit 1
[ "$environment_safe_answers" -eq 1 ] && safe_answers=1
[ "$environment_allow_command" -eq 1 ] && allow_command=1

start_dir=$(pwd) || exit 1
user_id=$(id -u) || exit 1

# The mode letters ($listed_mode), the owner's number ($listed_owner) and
# name ($listed_name) of a file as ls lists it; "follow" lists what a link
# names instead of the link.
list_file() {  # file [follow]
  if [ "${2:-}" = follow ]; then
    listing=$(LC_ALL=C ls -nLd -- "$1" 2>/dev/null) || return 1
    names=$(LC_ALL=C ls -lLd -- "$1" 2>/dev/null) || return 1
  else
    listing=$(LC_ALL=C ls -nd -- "$1" 2>/dev/null) || return 1
    names=$(LC_ALL=C ls -ld -- "$1" 2>/dev/null) || return 1
  fi
  set -f
  # shellcheck disable=SC2086
  set -- $listing
  [ "$#" -ge 3 ] || { set +f; return 1; }
  listed_mode=$1 listed_owner=$3
  # shellcheck disable=SC2086
  set -- $names
  set +f
  [ "$#" -ge 3 ] || return 1
  listed_name=$3
}

# Whether a file belongs to the user, both itself and what a link names;
# $owner_name is then the user's name, otherwise the other owner's (or ?).
owned_by_user() {  # file
  owner_name='?'
  list_file "$1" || return 1
  owner_name=$listed_name
  [ "$listed_owner" = "$user_id" ] || return 1
  list_file "$1" follow || return 1
  owner_name=$listed_name
  [ "$listed_owner" = "$user_id" ]
}

# ---- The menu directory ----------------------------------------------------
holds_menu() { [ -f "$1/TALVERN.DAT" ] || [ -f "$1/TALVERN.TXT" ]; }

# Whether a menu found by search may be used: its directory belongs to the
# user, or to root with no one else allowed to write it, and each of its
# menu files (the file, and what a link names) belongs to the user or to
# root. Otherwise the place is passed over with a line that says why. (A
# link to nothing counts as the link alone; it holds nobody's text.)
trusted_place() {  # directory
  if ! list_file "$1" follow; then
    say "the menu in $1 is passed over: the owner of the directory cannot be read"
    return 1
  fi
  if [ "$listed_owner" != "$user_id" ]; then
    if [ "$listed_owner" != 0 ]; then
      say "the menu in $1 is passed over: the directory belongs to $listed_name"
      return 1
    fi
    case "$listed_mode" in
      ?????w* | ????????w*)
        say "the menu in $1 is passed over: the directory belongs to root, but others may write it"
        return 1
        ;;
    esac
  fi
  for menu_file in TALVERN.DAT TALVERN.TXT talvern-run.conf; do
    [ -e "$1/$menu_file" ] || [ -L "$1/$menu_file" ] || continue
    ways=itself
    [ -e "$1/$menu_file" ] && ways='itself follow'
    for way in $ways; do
      if ! list_file "$1/$menu_file" "$way"; then
        say "the menu in $1 is passed over: the owner of $menu_file cannot be read"
        return 1
      fi
      if [ "$listed_owner" != "$user_id" ] && [ "$listed_owner" != 0 ]; then
        if [ "$way" = follow ]; then
          say "the menu in $1 is passed over: $menu_file is a link to a file of $listed_name"
        else
          say "the menu in $1 is passed over: $menu_file belongs to $listed_name"
        fi
        return 1
      fi
    done
  done
  return 0
}
menu_dir=''
if [ "$have_menu_dir_option" -eq 1 ]; then
  if [ -z "$menu_dir_option" ]; then
    say "--menu-dir needs a directory"
    exit 1
  fi
  menu_dir=$(CDPATH='' cd -- "$menu_dir_option" 2>/dev/null && pwd) || {
    say "no such directory: $menu_dir_option"
    exit 1
  }
  if ! holds_menu "$menu_dir"; then
    say "no TALVERN.DAT or TALVERN.TXT in $menu_dir"
    exit 1
  fi
elif holds_menu "$start_dir" && trusted_place "$start_dir"; then
  menu_dir=$start_dir
else
  # Only absolute directories count; a relative or empty setting is left
  # out, and the defaults take its place.
  config_home=${XDG_CONFIG_HOME:-}
  case "$config_home" in
    /*) ;;
    *) config_home=${HOME:+$HOME/.config} ;;
  esac
  config_dirs=${XDG_CONFIG_DIRS:-/etc/xdg}
  candidates=$config_home${config_home:+:}$config_dirs
  while [ -n "$candidates" ]; do
    candidate=${candidates%%:*}
    case "$candidates" in
      *:*) candidates=${candidates#*:} ;;
      *) candidates='' ;;
    esac
    case "$candidate" in
      /*) ;;
      *) continue ;;
    esac
    if holds_menu "$candidate/talvern"; then
      menu_dir=$(CDPATH='' cd -- "$candidate/talvern" 2>/dev/null && pwd) || menu_dir=''
      if [ -n "$menu_dir" ] && trusted_place "$menu_dir"; then
        break
      fi
      menu_dir=''
    fi
  done
fi

# ---- The menu's own settings -------------------------------------------------
# One setting a line, "#" starting a comment, a CR before the line end
# allowed. A file that cannot be read and a line that is not a setting end
# the cycle before any menu: a menu's settings are never lost unseen.
conf_words() {  # the words of one line: $setting, empty for none
  setting=''
  while [ "$#" -gt 0 ]; do
    case "$1" in
      '#'*) break ;;
    esac
    setting=$setting${setting:+ }$1
    shift
  done
}
if [ -n "$menu_dir" ]; then
  conf_file=$menu_dir/talvern-run.conf
  if [ -e "$conf_file" ] || [ -L "$conf_file" ]; then
    if [ -e "$conf_file" ] && [ ! -f "$conf_file" ]; then
      say "$conf_file is not a regular file; nothing is started"
      exit 1
    fi
    if [ ! -r "$conf_file" ] || ! conf_text=$(cat -- "$conf_file" 2>/dev/null); then
      say "$conf_file cannot be read; nothing is started"
      exit 1
    fi
    cr=$(printf '\r')
    line_number=0
    while IFS= read -r line || [ -n "$line" ]; do
      line_number=$((line_number + 1))
      line=${line%"$cr"}
      set -f
      # shellcheck disable=SC2086
      conf_words $line
      set +f
      case "$setting" in
        '') ;;
        safe-answers) safe_answers=1 ;;
        no-compile) no_compile=1 ;;
        allow-command) allow_command=1 ;;
        *)
          say "$conf_file, line $line_number: unknown setting \"$setting\"; nothing is started"
          exit 1
          ;;
      esac
    done <<CONF
$conf_text
CONF
  fi
fi

# ---- Called as a login shell with a command ----------------------------------
if [ "$#" -ge 1 ] && [ "$1" = "-c" ]; then
  if [ "$allow_command" -ne 1 ]; then
    say "this account runs a menu; it does not carry out commands given with -c (see talvern-run(1), --allow-command)"
    exit 1
  fi
  if [ "$#" -lt 2 ]; then
    say "-c needs a command"
    exit 1
  fi
  shift
  exec /bin/sh -c "$@"
fi

# ---- The entry number and the switches -------------------------------------------
# The number may stand anywhere among the switches; talvern reads it only
# from its first argument, so it goes first. A second number, or a word
# that is neither a number nor a switch, ends the cycle before any menu.
entry_number=''
switches=''
for word in "$@"; do
  case "$word" in
    '' | *[!0-9]*) ;;
    *)
      if [ -n "$entry_number" ]; then
        say "two entry numbers, $entry_number and $word; nothing is started (one number opens that main-menu entry)"
        exit 1
      fi
      entry_number=$word
      continue
      ;;
  esac
  case "$word" in
    -[12xsbXSB]) switches=$switches${switches:+ }$word ;;
    *)
      say "\"$word\" is neither an entry number nor a switch (-1, -2, -x, -s, -b); nothing is started (talvern-run --help)"
      exit 1
      ;;
  esac
done
set -f
# shellcheck disable=SC2086
set -- $entry_number $switches
set +f

if [ ! -x "$talvern" ]; then
  say "cannot find the menu program $talvern"
  exit 1
fi

# ---- The private working directory -------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-run.XXXXXX") || {
  say "cannot make a private working directory"
  exit 1
}
chmod 700 "$work" || exit 1
cleanup() { rm -rf -- "$work"; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 143' TERM

# ---- The menu compiled when its source is newer --------------------------------
# Looked at before the first menu and again at every return to the menu, so
# that an edit made while the cycle runs is shown at once. Before the first
# menu a menu that cannot be built ends the cycle; at a return the older
# menu is shown. A source that was looked at in this cycle without giving a
# new TALVERN.DAT (not compiled, or the build failed) is looked at again
# only when it has changed since; $work/source-seen marks when.
source_file=$menu_dir/TALVERN.TXT
data_file=$menu_dir/TALVERN.DAT
source_seen=$work/source-seen

# Waits for Enter when the standard input is a terminal, after messages
# that the menu would cover at once.
wait_after_messages() {  # what the messages are
  [ -t 0 ] || return 0
  printf '%s: %s; press Enter for the menu' "$program_name" "$1" >&2
  read -r talvern_run_dummy || :
}

check_source() {  # "start" or "return"; fails when no menu can be shown
  [ -n "$menu_dir" ] && [ "$no_compile" -ne 1 ] || return 0
  if [ -f "$source_file" ] && { [ ! -e "$data_file" ] || [ "$source_file" -nt "$data_file" ]; } &&
    { [ ! -e "$source_seen" ] || [ "$source_file" -nt "$source_seen" ]; }; then
    # Only the user's own source, in a directory of the user's own, over a
    # data file that is a plain file (or none), is compiled: never another
    # user's source, never through a link.
    not_compiled=''
    if owned_by_user "$source_file"; then
      source_owner=$owner_name
      if ! owned_by_user "$menu_dir"; then
        not_compiled="the directory is not yours (owner: $owner_name)"
      elif [ -L "$data_file" ]; then
        not_compiled="TALVERN.DAT is a symbolic link"
      elif [ -e "$data_file" ] && [ ! -f "$data_file" ]; then
        not_compiled="TALVERN.DAT is not a regular file"
      fi
    else
      source_owner=$owner_name
      not_compiled="the source is not yours"
    fi
    : >"$source_seen"
    if [ -n "$not_compiled" ]; then
      if [ -f "$data_file" ]; then
        say "$data_file is older than its source TALVERN.TXT (owner: $source_owner), which is not compiled automatically: $not_compiled; the older menu is shown"
      else
        say "no TALVERN.DAT in $menu_dir, and its TALVERN.TXT (owner: $source_owner) is not compiled automatically: $not_compiled"
        return 1
      fi
    elif [ -w "$menu_dir" ]; then
      dreskal=$launcher_dir/dreskal
      [ -x "$dreskal" ] || dreskal=$(command -v dreskal 2>/dev/null) || dreskal=''
      if [ -z "$dreskal" ]; then
        say "cannot find the menu compiler dreskal to compile $source_file"
        return 1
      fi
      # Only the warnings, the errors and the final size line; anything
      # besides the size line is worth reading before the menu covers it.
      (cd -- "$menu_dir" && exec "$dreskal" --quiet) >"$work/compiled" 2>&1
      built=$?
      cat -- "$work/compiled"
      reported=0
      LC_ALL=C grep -v -q -x 'Final file size, [0-9]*k' "$work/compiled" && reported=1
      if [ "$built" -ne 0 ] || [ ! -f "$data_file" ]; then
        if [ "$1" = start ] || [ ! -f "$data_file" ]; then
          say "$source_file could not be compiled (see the messages above); no menu is started"
          return 1
        fi
        say "$source_file could not be compiled (see the messages above); the older menu is shown"
        wait_after_messages "the build failed"
      else
        [ "$reported" -eq 0 ] || wait_after_messages "see the compiler's messages above"
      fi
    elif [ -f "$data_file" ]; then
      say "$data_file is older than its source TALVERN.TXT, which cannot be compiled here (the directory is not writable); the older menu is shown"
    else
      say "no TALVERN.DAT in $menu_dir, and its TALVERN.TXT cannot be compiled there (the directory is not writable)"
      return 1
    fi
  fi
  if [ ! -f "$data_file" ]; then
    say "no TALVERN.DAT in $menu_dir"
    return 1
  fi
}
check_source start || exit 1

# ---- The user's shell for the commands ---------------------------------------------
# $SHELL, or the passwd entry's shell; /bin/sh when that is this launcher
# (a login menu) or cannot be run.
user_shell=${SHELL:-}
if [ -z "$user_shell" ]; then
  user_shell=$(getent passwd "$(id -u)" 2>/dev/null | cut -d: -f7)
fi
case "$user_shell" in
  /*)
    if [ "$(readlink -f -- "$user_shell" 2>/dev/null)" = "$self" ] || [ ! -x "$user_shell" ]; then
      user_shell=/bin/sh
    fi
    ;;
  *) user_shell=/bin/sh ;;
esac
TALVERN_SHELL=$user_shell
export TALVERN_SHELL

# Ctrl-C ends the running command (which gets the signal itself); the cycle
# goes on with the menu.
trap ':' INT

if [ -n "$menu_dir" ]; then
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

# The cycle's own definitions, put before the first command line on that
# line itself, so that the shell's line numbers are the entry's.
definitions="pause() { printf 'Press Enter to continue . . .'; read -r talvern_run_dummy; }; "

# Reads a batch file written by talvern: the command lines go into
# $commands (after the cycle's own definitions), the restart line into
# $restart and the chain line into $chain. Fails on anything else.
read_batch() {
  batch_file=$1
  commands=$definitions
  line_number=0
  cr=$(printf '\r')
  first='' second=''
  have=0
  nl='
'
  lines=0
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    line=${line%"$cr"}
    if [ "$line_number" -eq 1 ]; then
      [ "$line" = "Echo off" ] || return 1
      continue
    fi
    if [ "$have" -eq 2 ]; then
      if [ "$lines" -gt 0 ]; then commands=$commands$nl; fi
      commands=$commands$first
      lines=$((lines + 1))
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

# After a talvern ended by a signal: the terminal settings saved before it,
# the normal screen and a visible cursor.
give_terminal_back() {
  [ -n "$saved_terminal" ] || return 0
  stty "$saved_terminal" 2>/dev/null
  if command -v tput >/dev/null 2>&1; then
    tput rmcup 2>/dev/null
    tput cnorm 2>/dev/null
  fi
}

batch_for "$@"
code=0
escape_note=$work/escaped
while :; do
  rm -f -- "$work/$batch_name" "$escape_note"
  saved_terminal=''
  if [ -t 0 ]; then saved_terminal=$(stty -g 2>/dev/null) || saved_terminal=''; fi
  (
    cd -- "$work" || exit 1
    if [ -n "${talvern_path+set}" ]; then PATH=$talvern_path; export PATH; fi
    if [ "$safe_answers" -eq 1 ]; then
      TALVERN_SAFE_ANSWERS=1
      export TALVERN_SAFE_ANSWERS
    else
      unset TALVERN_SAFE_ANSWERS
    fi
    # Escape and a failure both end talvern with exit code 1; on Escape it
    # also makes this file.
    TALVERN_ESCAPE_NOTE=$escape_note
    export TALVERN_ESCAPE_NOTE
    # The answers given in this cycle, for Up at a question.
    TALVERN_ANSWER_HISTORY=$work/answers
    export TALVERN_ANSWER_HISTORY
    exec "$talvern" "$@"
  )
  code=$?
  if [ "$code" -eq 1 ] && [ -e "$escape_note" ]; then
    code=0
    break
  fi
  if [ "$code" -gt 128 ]; then
    give_terminal_back
    signal=$(kill -l "$code" 2>/dev/null) || signal=$((code - 128))
    say "talvern was ended by signal $signal; the terminal settings are put back"
    break
  fi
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
  (cd -- "$start_dir" && exec /bin/sh -c "$commands" "menu entry")
  status=$?
  if [ "$status" -ne 0 ]; then
    printf '%s: the commands ended with exit status %d; press Enter for the menu' \
      "$program_name" "$status" >&2
    read -r talvern_run_dummy || :
  fi
  if ! check_source return; then
    code=1
    break
  fi
done
exit "$code"
