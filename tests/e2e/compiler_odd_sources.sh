#!/usr/bin/env bash
# A menu source that is not a regular file: a FIFO (which nobody writes to),
# a link to /dev/zero (which never ends), a link to /dev/null, a directory.
# dreskal refuses each at once with exit code 1 and leaves the old data file
# and the directory as they were. Every run has a time limit, so that a
# compiler that waits on the FIFO or reads /dev/zero for ever fails here
# instead of hanging.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
[ -x "$build/dreskal" ] || { echo "FAIL: $build/dreskal has not been built"; exit 1; }
command -v timeout >/dev/null || { echo "needs timeout: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/compiler_odd_sources.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# name|how TALVERN.TXT is made (in the case's directory)
cases=(
  "fifo|mkfifo TALVERN.TXT"
  "link to /dev/zero|ln -s /dev/zero TALVERN.TXT"
  "link to /dev/null|ln -s /dev/null TALVERN.TXT"
  "directory|mkdir TALVERN.TXT"
  "link to a directory|mkdir sub && ln -s sub TALVERN.TXT"
)
message=$'\nSource file TALVERN.TXT is not a regular file'
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  make=${entry#*|}
  dir="$work/case"
  rm -rf "$dir"
  mkdir "$dir"
  (cd "$dir" && printf 'old data' >TALVERN.DAT && eval "$make") || { fail "$name: set-up"; continue; }
  before=$(ls -A "$dir" | tr '\n' ' ')
  (cd "$dir" && timeout 10 "$build/dreskal" >"$work/out" 2>&1 </dev/null)
  code=$?
  after=$(ls -A "$dir" | tr '\n' ' ')
  if [ "$code" = 124 ]; then
    fail "$name: dreskal did not end within 10 seconds"
  elif [ "$code" = 1 ] && [ "$(tail -c ${#message} "$work/out")" = "$message" ] &&
       [ "$(cat "$dir/TALVERN.DAT")" = 'old data' ] && [ "$after" = "$before" ]; then
    pass "$name as the source is refused"
  else
    fail "$name: exit $code, files '$after' (were '$before'), output: $(tail -c 120 "$work/out" | tr -d '\0')"
  fi
done

[ "$failures" = 0 ] || exit 1
