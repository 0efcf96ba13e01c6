#!/usr/bin/env bash
# The README's first command on a machine without the test tools: in a
# private mount namespace, empty folders hide GoogleTest's headers, sources
# and CMake files (and empty files its libraries), so that configuring the
# tests fails there; a fresh copy of the source tree then builds with
# scripts/try-menu.sh, which starts the example menu in a real terminal.
# A plain "cmake -S . -B build && cmake --build build" builds the programs
# and nothing of the tests.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"

require_tmux_and_programs
if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  echo "skipped: hiding the test packages needs root and private mount namespaces"
  exit 77
fi
start_private_tmux talvern-e2e-setup talvern-setup
work=$(cd "$work" && pwd -P)

# A fresh copy of the sources: no build trees, no repository.
copy="$work/src"
mkdir -p "$copy"
tar -C "$source_dir" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$copy" -xf -
[ -x "$copy/scripts/try-menu.sh" ] || { echo "FAIL: no scripts/try-menu.sh in the copy"; exit 1; }

# What GoogleTest installs: folders hidden by an empty folder, files by an
# empty file.
mkdir -p "$work/empty-dir"
: >"$work/empty-file"
hide=''
for path in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/src/gtest \
  /usr/lib/*/cmake/GTest /usr/lib/cmake/GTest /usr/lib/*/libgtest* /usr/lib/*/libgmock* \
  /usr/lib/*/pkgconfig/gtest* /usr/lib/*/pkgconfig/gmock*; do
  # A link (a folder name that points into another) is not a mount point;
  # what it points to is in the list itself.
  if [ -L "$path" ]; then
    continue
  elif [ -d "$path" ]; then
    hide="$hide mount --bind '$work/empty-dir' '$path' &&"
  elif [ -f "$path" ]; then
    hide="$hide mount --bind '$work/empty-file' '$path' &&"
  fi
done
hidden() { unshare -m --propagation private sh -c "$hide $1"; }

# The hiding works: the tests cannot be configured there.
probe=$(hidden "cmake -S '$copy' -B '$work/probe' -DTALVERN_TESTS=ON" 2>&1)
if [ $? -eq 0 ] || ! printf '%s' "$probe" | grep -q "GTest"; then
  fail "GoogleTest is not hidden: configuring the tests did not fail for want of it"
  printf '%s\n' "$probe" | tail -n 5
else
  pass "GoogleTest is hidden"
fi
rm -rf "$work/probe"

# A plain build makes the programs only, quickly; the launcher is there.
plain=$(hidden "cmake -S '$copy' -B '$work/plain' >/dev/null && cmake --build '$work/plain' -j 4" 2>&1)
if [ $? -ne 0 ]; then
  fail "the plain build failed without GoogleTest"
  printf '%s\n' "$plain" | tail -n 10
else
  for program in talvern dreskal talvern-run; do
    [ -x "$work/plain/$program" ] || fail "the plain build did not make $program"
  done
  built_tests=$(find "$work/plain" -type f -perm -u+x \( -name '*_tests' -o -name '*_fuzz' \) | wc -l)
  [ "$built_tests" -eq 0 ] || fail "the plain build made $built_tests test programs"
  pass "the plain build makes the three programs and no tests"
fi
rm -rf "$work/plain"

# The README's first command, in a terminal.
start_shell setup "$copy" "JOBS=4 TMPDIR='$work' HOME='$work' XDG_CONFIG_HOME='$work' XDG_CONFIG_DIRS='$work'"
sleep 0.3
tmux_ send-keys -t setup "unshare -m --propagation private sh -c \"$(printf '%s' "$hide" | sed 's/"/\\"/g') exec scripts/try-menu.sh\"; echo \"EXIT=\$?\"" Enter
menu_or_end() { pane_shows setup -F "Main Menu" || pane_shows setup -E 'EXIT=[0-9]'; }
if wait_until 90 menu_or_end && pane_shows setup -F "Main Menu"; then
  pass "scripts/try-menu.sh starts the example menu without GoogleTest"
  sleep 0.5
  tmux_ send-keys -t setup Escape
  if wait_for_pane setup -E 'EXIT=[0-9]' 5; then
    code=$(tmux_ capture-pane -p -t setup | grep -o 'EXIT=[0-9]*' | tail -n1 | cut -d= -f2)
    [ "$code" = 0 ] || fail "the menu ended with $code after Escape, not 0"
  else
    fail "Escape did not end the menu"
  fi
else
  fail "scripts/try-menu.sh did not start the menu"
  tmux_ capture-pane -p -J -t setup | grep -v '^$' | tail -n 15
fi
[ -d "$copy/build" ] && [ -z "$(find "$copy/build" -name '*_tests' -type f)" ] ||
  fail "scripts/try-menu.sh built test programs"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "setup_fresh: all checks passed"
exit 0
