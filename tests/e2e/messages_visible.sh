#!/usr/bin/env bash
# Messages that show a name from the environment or the command line show
# its control characters visibly: the menu program's refusal of a terminal
# whose TERM holds a title sequence, and the compiler's lines that name the
# source and the data file, byte for byte as the programs write them.
# Arguments: the build directory and the source directory.
set -u
build="$1"
talvern="$build/talvern"
dreskal="$build/dreskal"
[ -x "$talvern" ] && [ -x "$dreskal" ] || { echo "skip: programs not built"; exit 77; }
work="$(mktemp -d /tmp/e2e_visible_XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work" || exit 1
printf '"C"\n"T"\n"V"\n"M"\n":/mdy"\n"A" "d" ** x **\n' >TALVERN.TXT
"$dreskal" >/dev/null || { echo "FAIL: the menu does not compile"; exit 1; }

# TERM with an OSC title sequence ended by a bell, and a C1 CSI.
TERM=$'x\e]0;owned\a\xc2\x9b2Jy' "$talvern" </dev/null >out.txt 2>err.txt
printf 'The menu cannot use this terminal (TERM=x^[]0;owned^G\\x9b2Jy).\n' >want.txt
cmp -s err.txt want.txt && pass "talvern: TERM shown visibly" \
  || fail "talvern: message $(od -c err.txt | head -3)"

# A source and a data file whose names hold an escape sequence and a raw C1 byte.
cp TALVERN.TXT $'S\e[2J.TXT'
"$dreskal" $'S\e[2J.TXT' -O $'D\x9b.DAT' >out.txt 2>&1
grep -aqF 'Reading from S^[[2J.TXT; writing to D\x9b.DAT' out.txt && pass "dreskal: names shown visibly" \
  || fail "dreskal: $(od -c out.txt | head -5)"
LC_ALL=C grep -aq $'[\x01-\x08\x0b-\x1f\x7f\x80-\x9f]' out.txt && fail "dreskal: a raw control byte in its output" \
  || pass "dreskal: no raw control byte"

[ "$failures" -eq 0 ]
