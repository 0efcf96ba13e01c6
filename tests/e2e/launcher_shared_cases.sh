#!/usr/bin/env bash
# A teammate against the launcher, with real users (root and "nobody"
# through setpriv) in this test's own temporary directory, one row a case;
# each checks that no command of the other user's ran and no file changed:
#   - the user's own team directory (2775, a group with another member) is
#     passed over, so its menu cannot be swapped while the cycle runs;
#   - the PATH search: a sticky directory on PATH holding another user's
#     menu is passed over, and talvern is never left to find it itself;
#   - a mid-cycle swap: another member renames the user's own directory
#     away from inside a team directory and puts its own in its place; the
#     cycle keeps the directory it opened;
#   - dreskal -O through another user's link to a directory of the user's.
# Then, in a private mount namespace (unshare -m, a tmpfs over a scratch
# directory, so the machine's /dev is never touched), root's --picture over
# a character device writes into it and leaves it a device.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
. "$(dirname "$0")/lib/users.bash"
require_other_user
start_team_check shared

mkdir -m 0755 "$work/bin" "$work/home" "$work/xdg"
mkdir -m 1777 "$work/tmp" "$work/state"
cp "$build/talvern-run" "$work/bin/talvern-run"
# The stand-in menu: notes the first line of the TALVERN.DAT it was given;
# a menu whose first line is "run:WORDS" has WORDS done once (as a command
# of the cycle would) before it chooses an entry.
cat >"$work/bin/talvern" <<'STANDIN'
#!/bin/sh
menu=$(head -n 1 TALVERN.DAT 2>/dev/null) || menu=none
printf '%s\n' "$menu" >>"$STATE/menus"
if [ ! -e "$STATE/swapped" ] && [ -n "${SWAP-}" ]; then
  : >"$STATE/swapped"
  sh -c "$SWAP"
  printf 'Echo off\r\ntrue\r\ntalvern -s -2\r\nIF NOT ERRORLEVEL 1 MENUSUB2\r\n' >MENUSUB1.BAT
  exit 0
fi
: >"$TALVERN_ESCAPE_NOTE"
exit 1
STANDIN
chmod 0755 "$work/bin/talvern"

snapshot() {
  (cd "$work" && find . -path ./state -prune -o -path ./tmp -prune -o -print0 | sort -z |
    xargs -0 stat -c '%n %U %a %s %Y' && find . -type f ! -path './state/*' -print0 | sort -z | xargs -0 cat)
}

# The places.
mkdir -m 2775 "$work/team" "$work/team2"
chgrp "$team" "$work/team" "$work/team2"
echo "root's team menu" >"$work/team/TALVERN.DAT"
mkdir -m 0755 "$work/team2/inner"
echo "root's inner menu" >"$work/team2/inner/TALVERN.DAT"
mkdir -m 1777 "$work/sticky"
as_nobody sh -c 'echo "foreign menu" >"$1/TALVERN.DAT"' sh "$work/sticky"
mkdir -m 0755 "$work/empty"

run_as_root() {  # directory [NAME=value...] -- [word...]
  local dir=$1 environment=()
  shift
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  rm -f "$work/state/"*
  out=$(cd "$dir" && timeout 20 env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_DIRS="$work/xdg" \
    STATE="$work/state" TMPDIR="$work/tmp" "${environment[@]}" "$work/bin/talvern-run" "$@" 2>&1 </dev/null)
  code=$?
  menus=$(cat "$work/state/menus" 2>/dev/null | tr '\n' '|')
}

# A row: what | start directory | environment | the menus talvern was given
# (one a run, "|" after each) | the message, with @ for $work.
swap="mv '$work/team2/inner' '$work/team2/moved' && mkdir '$work/team2/inner' && echo 'foreign menu' >'$work/team2/inner/TALVERN.DAT'"
rows=(
  "the user's own team directory|$work/team||none||the menu in @/team is passed over: the directory is yours, but others may write it"
  "another user's menu on PATH|$work/sticky|PATH=.:/usr/bin:/bin|none||the menu in @/sticky is passed over: TALVERN.DAT belongs to nobody"
  "a team directory on PATH|$work/empty|PATH=$work/team:/usr/bin:/bin|none||the menu in @/team is passed over: the directory is yours, but others may write it"
  "a swap of the user's directory mid-cycle|$work/team2/inner|SWAP=setpriv --reuid=nobody --regid=$group --groups=$team sh -c \"$swap\"|root's inner menu|root's inner menu||"
)
for row in "${rows[@]}"; do
  IFS='|' read -r what dir environment menus_want1 menus_want2 message <<<"$row"
  want="$menus_want1|${menus_want2:+$menus_want2|}"
  expected=${message//@/$work}
  [ -n "$message" ] && expected="talvern-run: $expected"
  before=$(snapshot)
  if [ -n "$environment" ]; then run_as_root "$dir" "$environment" --; else run_as_root "$dir" --; fi
  [ "$menus" = "$want" ] || fail "$what: talvern was given \"$menus\", not \"$want\""
  case "$menus" in *foreign*) fail "$what: the other user's menu was run" ;; esac
  [ "$out" = "$expected" ] || fail "$what: the messages were \"$out\", not \"$expected\""
  [ "$code" = 0 ] || fail "$what: exit code $code"
  if [[ "$what" != *swap* ]]; then
    [ "$(snapshot)" = "$before" ] || fail "$what: files were changed"
  fi
done
[ "$failures" -eq 0 ] && pass "a teammate's swaps, team directories and PATH (${#rows[@]} cases)"

# dreskal -O through another user's link to the user's own directory.
mkdir -m 0755 "$work/mine"
echo "the user's menu" >"$work/mine/TALVERN.DAT"
mkdir -m 1777 "$work/shared"
as_nobody ln -s "$work/mine" "$work/shared/out"
cp "$2/examples/TALVERN.TXT" "$work/empty/TALVERN.TXT"
before=$(cat "$work/mine/TALVERN.DAT")
(cd "$work/empty" && "$build/dreskal" -O "$work/shared/out/TALVERN.DAT" >"$work/state/out" 2>&1)
code=$?
[ "$code" = 1 ] && [ "$(cat "$work/mine/TALVERN.DAT")" = "$before" ] &&
  grep -q "is another user's link" "$work/state/out" &&
  pass "dreskal -O through another user's directory link is refused" ||
  fail "dreskal -O through another user's link: exit $code, $(cat "$work/state/out")"

# Root's picture over a device, in a private mount namespace.
if command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
  (cd "$work/empty" && "$build/dreskal" >/dev/null)
  out=$(cd "$work/empty" && unshare -m sh -c '
    mkdir -p "$1/dev" && mount -t tmpfs none "$1/dev" && mknod "$1/dev/null" c 1 3 && mkfifo "$1/dev/fifo" &&
    mkdir "$1/dev/dir" &&
    "$2" --picture="$1/dev/null" </dev/null >/dev/null 2>&1; echo "null=$? $(stat -c %F "$1/dev/null")"
    "$2" --picture="$1/dev/dir" </dev/null >/dev/null 2>&1; echo "dir=$? $(stat -c %F "$1/dev/dir")"
    (cat "$1/dev/fifo" >"$1/dev/got" &) ; "$2" --picture="$1/dev/fifo" </dev/null >/dev/null 2>&1
    echo "fifo=$? $(stat -c %F "$1/dev/fifo")"; sleep 0.2; echo "got=$(wc -c <"$1/dev/got")"
  ' sh "$work/state" "$build/talvern")
  case "$out" in
    *"null=0 character special file"*"dir=1 directory"*"fifo=0 fifo"*) ;;
    *) fail "the picture over a device, a directory and a FIFO: $out" ;;
  esac
  [[ "$out" == *"got=0"* ]] && fail "nothing came through the FIFO: $out"
  [ -d "$work/state/dev" ] && [ -z "$(ls -A "$work/state/dev")" ] || fail "the private mount was seen outside"
  printed=$(cd "$work/empty" && "$build/talvern" --picture=- </dev/null 2>/dev/null | head -c 20000)
  [ -n "$printed" ] || fail "--picture=- printed nothing"
  [ "$failures" -eq 0 ] && pass "root's --picture never replaces a device, a FIFO or a directory"
else
  echo "no private mount namespace here: the device check is skipped"
fi

[ "$failures" -eq 0 ] || exit 1
echo "launcher_shared_cases: all checks passed"
exit 0
