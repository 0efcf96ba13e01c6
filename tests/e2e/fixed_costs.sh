#!/usr/bin/env bash
# What the programs cost before they do anything: neither loads the C++
# runtime; the compiler asks no file its position per text (a run on the
# largest menu makes a few lseek calls, not one for each of its 400 texts);
# the menu program loads only the parts of the locale it reads (the
# character set and the date and time formats).
# Arguments: the build directory and the source directory.
set -u
build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
for program in dreskal talvern; do
  [ -x "$build/$program" ] || { echo "FAIL: $build/$program has not been built"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/fixed_costs.XXXXXX")
trap 'rm -rf "$work"' EXIT
faults=0
fail() { echo "FAIL: $*"; faults=1; }
checked=0

# ---- The C++ runtime ----------------------------------------------------------
# A sanitizer build brings a runtime of its own: nothing to check there.
if command -v objdump >/dev/null && ! objdump -p "$build/dreskal" | grep -q 'NEEDED.*libasan'; then
  for program in dreskal talvern; do
    needed=$(objdump -p "$build/$program" | awk '$1 == "NEEDED" { print $2 }')
    if printf '%s\n' "$needed" | grep -q 'libstdc++\|libc++'; then
      fail "$program loads the C++ runtime: $(printf '%s' "$needed" | tr '\n' ' ')"
    else
      echo "ok: $program loads no C++ runtime"
    fi
  done
  checked=1
fi

if ! command -v strace >/dev/null; then
  ((checked)) || { echo "needs objdump or strace: skipped"; exit 77; }
  exit $faults
fi

# ---- The compiler's lseek calls -------------------------------------------------
mkdir "$work/largest"
"$source_dir/bench/largest_menu.sh" >"$work/largest/TALVERN.TXT"
(cd "$work/largest" && strace -f -e trace=lseek -o "$work/lseek" "$build/dreskal" >/dev/null) ||
  fail "the largest menu did not compile"
calls=$(grep -c 'lseek(' "$work/lseek")
if ((calls > 10)); then
  fail "a run on the largest menu makes $calls lseek calls"
else
  echo "ok: a run on the largest menu makes $calls lseek calls"
fi

# ---- The menu program's locale ----------------------------------------------------
if command -v script >/dev/null; then
  mkdir "$work/menu"
  cp "$source_dir/examples/TALVERN.TXT" "$work/menu/"
  (cd "$work/menu" && "$build/dreskal" >/dev/null)
  # The pseudo terminal's input ends at once: the menu starts, waits for a
  # key, finds the end of its input and ends.
  (cd "$work/menu" && LANG=C.UTF-8 LC_ALL= TERM=xterm-256color timeout 20 script -qec \
    "strace -e trace=open,openat -o '$work/opens' '$build/talvern'" /dev/null </dev/null \
    >/dev/null 2>&1) || true
  if ! grep -q 'LC_CTYPE' "$work/opens" 2>/dev/null; then
    echo "no locale files here to watch: the locale check is skipped"
  else
    others=$(grep -o 'LC_[A-Z_]*' "$work/opens" | sort -u | grep -v -x 'LC_CTYPE\|LC_TIME' | tr '\n' ' ')
    if [ -n "$others" ]; then
      fail "the menu program loads parts of the locale it does not read: $others"
    else
      echo "ok: the menu program loads only LC_CTYPE and LC_TIME"
    fi
  fi
fi
exit $faults
