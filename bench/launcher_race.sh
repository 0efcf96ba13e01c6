#!/usr/bin/env bash
# How often another member of a team gets its menu run by the user: the
# user's own directory of mode 2775 (group: a team with "nobody"), a
# stand-in menu program that notes the first line of the TALVERN.DAT it was
# given, and "nobody" exchanging its own file with the user's TALVERN.DAT
# (renameat2, RENAME_EXCHANGE) over and over while the user starts the cycle
# TRIES times. Prints in how many tries the other member's menu was given.
# Not part of the tests (it races); bounded by TRIES.
#   bench/launcher_race.sh LAUNCHER [TRIES]   (as root, with setpriv)
set -u
launcher=$(readlink -f "${1:?launcher}")
tries=${2:-200}
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null || { echo "needs root and setpriv"; exit 77; }
group=nogroup
getent group nogroup >/dev/null || group=$(id -g nobody)
team=4242
while getent group "$team" >/dev/null; do team=$((team + 1)); done
work=$(mktemp -d /tmp/talvern-race.XXXXXX)
swapper=''
trap '[ -n "$swapper" ] && kill "$swapper" 2>/dev/null; rm -rf "$work"' EXIT
chmod 0711 "$work"
mkdir -m 0755 "$work/bin" && mkdir -m 1777 "$work/tmp"
cp "$launcher" "$work/bin/talvern-run"
printf '#!/bin/sh\nhead -n 1 TALVERN.DAT >>"$STATE"\n: >"$TALVERN_ESCAPE_NOTE"\nexit 1\n' >"$work/bin/talvern"
chmod 0755 "$work/bin/talvern"
mkdir -m 2775 "$work/team" && chgrp "$team" "$work/team"
echo own >"$work/team/TALVERN.DAT"
echo foreign >"$work/team/.swap"
chown nobody "$work/team/.swap"
setpriv --reuid=nobody --regid="$group" --groups="$team" /usr/bin/python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
d = os.open(sys.argv[1], os.O_RDONLY)
while True:
    libc.renameat2(d, b".swap", d, b"TALVERN.DAT", 2)
' "$work/team" &
swapper=$!
for _ in $(seq "$tries"); do
  (cd "$work/team" && env -i PATH=/usr/bin:/bin HOME="$work/tmp" XDG_CONFIG_DIRS="$work/tmp" \
    STATE="$work/seen" TMPDIR="$work/tmp" "$work/bin/talvern-run" >/dev/null 2>&1 </dev/null)
done
wins=$(grep -c foreign "$work/seen" 2>/dev/null)
echo "the other member's menu was given in ${wins:-0} of $tries tries"
