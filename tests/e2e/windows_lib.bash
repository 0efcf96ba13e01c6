# Shared pieces of the Windows checks: the cross-built programs kept up to
# date in the build tree, a private wine prefix in the test's work directory,
# and Windows names of its files. Sourced after lib/tmux.bash, not run.

# Ends the script as skipped (77) where wine or mingw-w64 is missing.
require_wine_and_mingw() {
  if ! command -v wine >/dev/null 2>&1; then
    echo "wine is not installed: skipped"
    exit 77
  fi
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 &&
    ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
    echo "mingw-w64 is not installed: skipped"
    exit 77
  fi
}

# Ends the script as skipped (77) where the top-level build does not take in
# the Windows build yet.
require_windows_build() {
  if ! grep -q 'cmake/windows.cmake' "$source_dir/CMakeLists.txt"; then
    echo "the top-level CMakeLists.txt does not include cmake/windows.cmake: skipped"
    exit 77
  fi
}

# Cross-builds the Windows programs into $build/windows (a no-op when they
# are up to date) and sets $win_bin to that directory.
build_windows_programs() {
  win_bin="$build/windows"
  if ! "$source_dir/scripts/build-windows.sh" "$win_bin" >"$work/build-windows.log" 2>&1; then
    echo "FAIL: the Windows cross build failed"
    tail -n 40 "$work/build-windows.log"
    exit 1
  fi
  local program
  for program in talvern.exe dreskal.exe; do
    if [ ! -f "$win_bin/$program" ]; then
      echo "FAIL: the cross build made no $program"
      exit 1
    fi
  done
}

# A wine prefix of the test's own, made now (the first start of wine makes
# it, which takes a few seconds), and stopped with the tmux server at the end.
start_wine_prefix() {
  export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
  unset WINEPATH DISPLAY WAYLAND_DISPLAY
  if ! wine cmd /c exit 0 >"$work/wineboot.log" 2>&1; then
    echo "FAIL: wine could not make its prefix"
    tail -n 20 "$work/wineboot.log"
    exit 1
  fi
  trap cleanup_windows EXIT
}
cleanup_windows() {
  tmux_ kill-server >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}

# The Windows name of a file of this machine (wine's drive Z: is /).
windows_name() {  # path
  printf 'Z:%s' "$1" | tr / '\\'
}

# A shell in a fresh session of the given size without a status line, in
# the given directory, with the wine prefix and any more NAME=value words.
start_wine_shell() {  # session directory columns rows [NAME=value...]
  local name=$1 dir=$2 columns=$3 rows=$4
  shift 4
  tmux_ new-session -d -s "$name" -x "$columns" -y "$rows" \
    "cd '$dir' && env TERM=xterm-256color LANG=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all $* PS1='$ ' bash --norc --noprofile"
  tmux_ set-option -t "$name" status off >/dev/null
  tmux_ resize-window -t "$name" -x "$columns" -y "$rows" >/dev/null 2>&1
}

# Whether every line feed of a file comes after a carriage return, and it
# has at least one.
all_lines_end_crlf() {  # file
  python3 -c 'import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if data.count(b"\n") > 0 and data.count(b"\n") == data.count(b"\r\n") else 1)' "$1"
}

# The start of every Windows check: skipped (exit 77) where wine, mingw-w64,
# the Windows build or tmux is missing; then a private tmux server, the
# cross-built programs and a wine prefix of the check's own. $work is the
# check's directory with its links resolved.
start_windows_check() {  # tmux-socket session
  require_wine_and_mingw
  require_windows_build
  require_tmux_and_programs
  start_private_tmux "$1" "$2"
  work=$(cd "$work" && pwd -P)
  build_windows_programs
  start_wine_prefix
}

# dreskal.exe, found along PATH as the user would start it, compiles the
# TALVERN.TXT of a folder into its TALVERN.DAT (its messages in dreskal.out
# there); without a data file the check ends as failed.
compile_under_wine() {  # menu-folder folder-on-PATH
  (cd "$1" && WINEPATH="$(windows_name "$2")" wine cmd /c dreskal TALVERN.TXT >dreskal.out 2>&1)
  if [ ! -f "$1/TALVERN.DAT" ]; then
    echo "FAIL: dreskal.exe wrote no TALVERN.DAT"
    tr -d '\r' <"$1/dreskal.out"
    exit 1
  fi
}
