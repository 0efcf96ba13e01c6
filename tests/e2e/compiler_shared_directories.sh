#!/usr/bin/env bash
# Two users in one shared directory (mode 1777, made inside this test's own
# temporary directory): root is the user who builds, "nobody" (through
# setpriv) the other one, who plants files and links there first. Then a
# team directory (root's, group-writable, set-group-ID, not sticky) where
# each member in turn plants a link for another, or rebuilds another's menu
# under the umask 077. Also the exit status 128 + n of a run ended by TERM,
# INT or HUP, seen from the shell.
# Arguments: the build directory and the source directory.
set -u
set -m  # background runs keep INT, as a command started from a terminal does

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
[ -x "$build/dreskal" ] || { echo "FAIL: $build/dreskal has not been built"; exit 1; }
. "$(dirname "$0")/lib/users.bash"
require_other_user

work=$(mktemp -d "${TMPDIR:-/tmp}/compiler_shared_directories.XXXXXX")
trap '[ "$BASHPID" = "$$" ] && rm -rf "$work"' EXIT  # not in a subshell that a signal ends
chmod 0711 "$work"  # the other user may pass through to the shared directory
mkdir -m 0755 "$work/bin"
cp "$build/dreskal" "$work/bin/"
dreskal="$work/bin/dreskal"
shared="$work/shared"
mkdir "$shared"
chmod 1777 "$shared"
as_other() { setpriv --reuid=nobody --regid="$group" --clear-groups "$@"; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The data file of the example, built alone.
mkdir "$work/alone"
cp "$source_dir/examples/TALVERN.TXT" "$work/alone/"
(cd "$work/alone" && "$dreskal" >/dev/null) || { echo "FAIL: the example does not compile"; exit 1; }
expected="$work/alone/TALVERN.DAT"
cp "$source_dir/examples/TALVERN.TXT" "$shared/TALVERN.TXT"
in_shared() { (cd "$shared" && "$@" >"$work/out" 2>&1); }
output_ends() { [ "$(tail -c ${#1} "$work/out")" = "$1" ]; }

# ---- A planted TALVERN.$$$ -------------------------------------------------
as_other sh -c 'printf planted >"$1/TALVERN.\$\$\$"; chmod 666 "$1/TALVERN.\$\$\$"' sh "$shared"
in_shared "$dreskal"
code=$?
if [ "$code" = 0 ] && cmp -s "$shared/TALVERN.DAT" "$expected" && [ "$(cat "$shared/TALVERN.\$\$\$")" = planted ]; then
  pass "another user's TALVERN.\$\$\$ is neither used nor changed"
else
  fail "planted scratch file: exit $code, $(cat "$shared/TALVERN.\$\$\$" 2>/dev/null)"
fi
rm -f "$shared/TALVERN.\$\$\$" "$shared/TALVERN.DAT"

printf 'my own file' >"$work/own"
as_other ln -s "$work/own" "$shared/TALVERN.\$\$\$"
in_shared "$dreskal"
code=$?
if [ "$code" = 0 ] && [ "$(cat "$work/own")" = 'my own file' ] && [ -L "$shared/TALVERN.\$\$\$" ]; then
  pass "a TALVERN.\$\$\$ link of another user is not followed"
else
  fail "planted scratch link: exit $code, own file now $(head -c 40 "$work/own" | tr -d "\0")"
fi
rm -f "$shared/TALVERN.\$\$\$" "$shared/TALVERN.DAT"

# ---- A planted link as the data file -----------------------------------------
printf 'my old data' >"$work/mine.DAT"
as_other ln -s "$work/mine.DAT" "$shared/MENU.DAT"
in_shared "$dreskal" -O MENU.DAT
code=$?
message=$'\nData file MENU.DAT is another user\'s link\nMENU.DAT file unchanged.'
if [ "$code" = 1 ] && output_ends "$message" && [ "$(cat "$work/mine.DAT")" = 'my old data' ]; then
  pass "another user's link as the data file is refused"
else
  fail "planted data file link: exit $code, $(tail -c 120 "$work/out")"
fi
rm -f "$shared/MENU.DAT"

# The other user's own link, followed when that user builds.
as_other sh -c 'cd "$1" && printf old >theirs.DAT && ln -s theirs.DAT LINK.DAT' sh "$shared"
(cd "$shared" && as_other "$dreskal" -O LINK.DAT >"$work/out" 2>&1)
code=$?
if [ "$code" = 0 ] && [ -L "$shared/LINK.DAT" ] && cmp -s "$shared/theirs.DAT" "$expected" &&
   [ "$(stat -c %U "$shared/theirs.DAT")" = nobody ]; then
  pass "a user's own link in the shared directory is followed"
else
  fail "own link: exit $code, $(tail -c 120 "$work/out")"
fi
rm -f "$shared/LINK.DAT" "$shared/theirs.DAT"

# ---- Modes from another user's file ---------------------------------------------
as_other sh -c 'printf old >"$1/SETID.DAT" && chmod 6777 "$1/SETID.DAT"' sh "$shared"
(umask 022 && in_shared "$dreskal" -O SETID.DAT)
code=$?
mode=$(stat -c %a "$shared/SETID.DAT")
if [ "$code" = 0 ] && [ "$mode" = 644 ] && [ "$(stat -c %U "$shared/SETID.DAT")" = root ]; then
  pass "the new file takes no mode from another user's set-ID file"
else
  fail "mode from another user's file: exit $code, mode $mode"
fi
rm -f "$shared/SETID.DAT"

# ---- A FIFO planted as the data file ----------------------------------------------
as_other mkfifo "$shared/TALVERN.DAT"
in_shared "$dreskal"
code=$?
if [ "$code" = 1 ] && output_ends $'\nData file TALVERN.DAT is not a regular file\nTALVERN.DAT file unchanged.' &&
   [ -p "$shared/TALVERN.DAT" ]; then
  pass "a FIFO as the data file is refused and left"
else
  fail "planted FIFO: exit $code, $(tail -c 120 "$work/out")"
fi
rm -f "$shared/TALVERN.DAT"

# ---- A team directory: root's, group-writable, set-group-ID, not sticky ----------
# The members: root, nobody, and a third user (a bare user number, through
# setpriv), all of the directory's group.
team="$work/team"
mkdir "$team"
chown root:"$group" "$team"
chmod 2775 "$team"
third=4242
while getent passwd "$third" >/dev/null; do third=$((third + 1)); done
as_third() { setpriv --reuid="$third" --regid="$group" --clear-groups "$@"; }
as_root() { "$@"; }
team_files() { ls -A "$team" | tr '\n' ' '; }
# Makes the team directory hold only a fresh source of the member $1.
fresh_team() {
  rm -rf "${team:?}"/* "$team"/.[!.]*
  "$1" cp "$source_dir/examples/TALVERN.TXT" "$team/TALVERN.TXT"
}

# Another member plants a newer source and a link TALVERN.DAT -> a file of
# the victim's; the victim builds there.
refused=$'\nData file TALVERN.DAT is another user\'s link\nTALVERN.DAT file unchanged.'
# victim|the one who plants
for entry in "root|as_other" "nobody|as_third"; do
  victim=${entry%%|*}
  plant=${entry#*|}
  runner=as_root
  [ "$victim" = nobody ] && runner=as_other
  home="$work/home-$victim"
  mkdir -m 0700 "$home"
  chown "$victim" "$home"
  "$runner" sh -c 'printf "ssh-ed25519 mine\n" >"$1/keys" && chmod 600 "$1/keys"' sh "$home"
  fresh_team "$plant"
  "$plant" ln -s "$home/keys" "$team/TALVERN.DAT"
  before=$(team_files)
  (cd "$team" && "$runner" "$dreskal" >"$work/out" 2>&1)
  code=$?
  if [ "$code" = 1 ] && output_ends "$refused" && [ "$(cat "$home/keys")" = 'ssh-ed25519 mine' ] &&
     [ "$(readlink "$team/TALVERN.DAT")" = "$home/keys" ] && [ "$(team_files)" = "$before" ] &&
     [ "$(ls -A "$home")" = keys ]; then
    pass "$victim: another member's link in the team directory is refused"
  else
    fail "$victim: planted link in the team directory: exit $code, keys now $(head -c 40 "$home/keys" | tr -d '\0'), $(tail -c 120 "$work/out")"
  fi
done

# A link of the builder's own, or of root's, is followed.
for owner in as_other as_root; do
  fresh_team as_other
  as_other sh -c 'printf old >"$1/real.DAT"' sh "$team"
  "$owner" ln -s real.DAT "$team/TALVERN.DAT"
  (cd "$team" && as_other "$dreskal" >"$work/out" 2>&1)
  code=$?
  if [ "$code" = 0 ] && [ -L "$team/TALVERN.DAT" ] && cmp -s "$team/real.DAT" "$expected" &&
     [ "$(team_files)" = "TALVERN.DAT TALVERN.TXT real.DAT " ]; then
    pass "nobody: a link of $(stat -c %U "$team/TALVERN.DAT")'s in the team directory is followed"
  else
    fail "link of ${owner#as_}'s for nobody: exit $code, $(tail -c 120 "$work/out")"
  fi
done

# A member whose umask is 077 rebuilds another member's data file: the
# others can read the new one as they could the old one.
# old mode|new mode
for entry in "644|644" "640|640" "666|644" "6755|644" "600|600"; do
  old_mode=${entry%%|*}
  new_mode=${entry#*|}
  fresh_team as_third
  as_third sh -c 'printf old >"$1/TALVERN.DAT" && chmod "$2" "$1/TALVERN.DAT"' sh "$team" "$old_mode"
  (cd "$team" && as_other sh -c 'umask 077 && exec "$1"' sh "$dreskal" >"$work/out" 2>&1)
  code=$?
  mode=$(stat -c %a "$team/TALVERN.DAT")
  readable=yes
  if [ $((8#$new_mode & 040)) != 0 ]; then
    as_third cat "$team/TALVERN.DAT" 2>/dev/null | cmp -s - "$expected" || readable=no
  fi
  if [ "$code" = 0 ] && [ "$mode" = "$new_mode" ] && [ "$(stat -c %U "$team/TALVERN.DAT")" = nobody ] &&
     cmp -s "$team/TALVERN.DAT" "$expected" && [ "$readable" = yes ]; then
    pass "umask 077 over another member's $old_mode data file: $mode"
  else
    fail "umask 077 over another member's $old_mode data file: exit $code, mode $mode (wanted $new_mode), readable by the other: $readable"
  fi
done

# ---- The exit status of a killed run --------------------------------------------
# The run is held in pass 1: its progress dots (one a source line) fill a pipe
# that nobody reads.
mkdir "$work/signal"
{ printf '"Keys"\n"Title"\n"V1"\n"Main"\n":/mdy"\n'; yes '' | head -n 200000; } >"$work/long.TXT"
mkfifo "$work/unread"
exec 6<>"$work/unread"  # open for reading, never read
# True once process $1 holds the file $2 open.
holds_open() {
  local fd
  for fd in /proc/"$1"/fd/*; do [ "$(readlink "$fd")" = "$2" ] && return 0; done
  return 1
}
for signal in TERM INT HUP; do
  rm -f "$work/signal/"*
  printf 'old' >"$work/signal/TALVERN.DAT"
  cp "$work/long.TXT" "$work/signal/TALVERN.TXT"
  (cd "$work/signal" && exec "$dreskal" >"$work/unread") &
  pid=$!
  for ((i = 0; i < 1000; i++)); do holds_open "$pid" "$work/signal/TALVERN.TXT" && break; sleep 0.01; done
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  code=$?
  expected_code=$((128 + $(kill -l "$signal")))
  left=$(ls -A "$work/signal" | tr '\n' ' ')
  if [ "$code" = "$expected_code" ] && [ "$left" = "TALVERN.DAT TALVERN.TXT " ] &&
     [ "$(cat "$work/signal/TALVERN.DAT")" = old ]; then
    pass "$signal: exit status $code, nothing left behind"
  else
    fail "$signal: exit status $code (wanted $expected_code), files: $left"
  fi
done

[ "$failures" = 0 ] || exit 1
