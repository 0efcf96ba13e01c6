#!/usr/bin/env bash
# talvern-run on a machine shared by two users, root and "nobody" (through
# setpriv), in directories made inside this test's own temporary directory:
# a sticky one that everybody may write (as /tmp), a team directory owned by
# root with a group of both, mode 2775, and each user's own menu in
# ~/.config/talvern.
#   - A menu found by search is used only when its directory belongs to the
#     user, or to root with nobody else allowed to write it, and its files
#     belong to the user or to root; otherwise it is passed over with a line
#     and the search goes on. --menu-dir uses any menu.
#   - The automatic compile runs only for the user's own TALVERN.TXT in a
#     directory of the user's own over a data file that is a plain file;
#     otherwise the older menu is shown with a line, and without one the
#     cycle ends before any menu.
#   - A talvern-run.conf that the user cannot read, or that is not a regular
#     file, ends the cycle before any menu.
# Stand-ins for the menu program (it notes who ran it, the first line of the
# TALVERN.DAT it was given and its TALVERN_SAFE_ANSWERS) and for the compiler
# (it notes who ran it where, and writes "compiled by USER" into
# TALVERN.DAT, through a link as a careless compiler would).
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
[ -x "$build/talvern-run" ] || { echo "FAIL: $build/talvern-run has not been built"; exit 1; }
. "$(dirname "$0")/lib/users.bash"
require_other_user
start_team_check trust

mkdir -m 0755 "$work/bin"
mkdir -m 1777 "$work/tmp" "$work/state"
cp "$build/talvern-run" "$work/bin/talvern-run"
cat >"$work/bin/talvern" <<'STANDIN'
#!/bin/sh
menu=$(head -n 1 TALVERN.DAT 2>/dev/null) || menu=none
printf '%s|%s|%s\n' "$(id -un)" "$menu" "${TALVERN_SAFE_ANSWERS-unset}" >>"$STATE/talvern"
exit 1
STANDIN
cat >"$work/bin/dreskal" <<'STANDIN'
#!/bin/sh
printf '%s|%s\n' "$(id -un)" "$(pwd)" >>"$STATE/dreskal"
printf 'compiled by %s\n' "$(id -un)" >TALVERN.DAT
STANDIN
chmod 0755 "$work/bin/talvern" "$work/bin/dreskal"

# A menu place: a directory of the given owner and mode holding the given
# files, each "NAME=OWNER:TEXT" (a TALVERN.TXT an hour newer than the
# TALVERN.DAT).
place() {  # directory owner mode [NAME=OWNER:TEXT...]
  local dir=$1 owner=$2 mode=$3 file name file_owner text
  shift 3
  mkdir -p "$dir"
  chown "$owner" "$dir"
  chmod "$mode" "$dir"
  for file in "$@"; do
    name=${file%%=*} file=${file#*=}
    file_owner=${file%%:*} text=${file#*:}
    printf '%s\n' "$text" >"$dir/$name"
    chown "$file_owner" "$dir/$name"
  done
  [ -e "$dir/TALVERN.DAT" ] && touch -h -d '2 hours ago' "$dir/TALVERN.DAT"
  [ -e "$dir/TALVERN.TXT" ] && touch -d '1 hour ago' "$dir/TALVERN.TXT"
  return 0
}

# Each user's own menu, and the system menu of $XDG_CONFIG_DIRS.
place "$work/home-root" root 0700
place "$work/home-root/.config/talvern" root 0755 "TALVERN.DAT=root:root's own menu"
place "$work/home-nobody" nobody 0755
place "$work/home-nobody/.config" nobody 0755
place "$work/home-nobody/.config/talvern" nobody 0755 "TALVERN.DAT=nobody:nobody's own menu"
place "$work/xdg/talvern" root 0755 "TALVERN.DAT=root:the system menu"
place "$work/empty" root 0755

# The shared places; the other user writes its files there itself.
place "$work/sticky" root 1777
as_nobody sh -c 'cd "$1" && echo "nobody in sticky" >TALVERN.DAT && echo source >TALVERN.TXT' sh "$work/sticky"
touch -d '2 hours ago' "$work/sticky/TALVERN.DAT"
place "$work/team" "root:$team" 2775 "TALVERN.DAT=root:the team menu"
as_nobody sh -c 'cd "$1" && rm -f TALVERN.TXT && echo newer source >TALVERN.TXT' sh "$work/team"
place "$work/team-nobody" "root:$team" 2775 "TALVERN.DAT=nobody:nobody's team menu" "TALVERN.TXT=nobody:source"
place "$work/root-shared" root 0755 "TALVERN.DAT=root:root's shared menu"
place "$work/nobody-dir" nobody 0755 "TALVERN.DAT=nobody:nobody's menu here"
place "$work/foreign-source" root 0755 "TALVERN.DAT=root:a menu" "TALVERN.TXT=nobody:source"
place "$work/foreign-conf" root 0755 "TALVERN.DAT=root:a menu" "talvern-run.conf=nobody:# nothing"
place "$work/foreign-link" root 0755
printf 'nobody data\n' >"$work/nobody-file"
chown nobody "$work/nobody-file"
ln -s "$work/nobody-file" "$work/foreign-link/TALVERN.DAT"
odd="$work/odd"$'\e]0;TITLE\a'config
place "$odd" nobody 0755
place "$odd/talvern" nobody 0755 "TALVERN.DAT=nobody:nobody's odd menu"
# Compile cases (each source newer than its data file).
place "$work/own-root" root 0755 "TALVERN.DAT=root:old" "TALVERN.TXT=root:source"
place "$work/own-nobody" nobody 0755 "TALVERN.DAT=nobody:old" "TALVERN.TXT=nobody:source"
place "$work/linked-data" root 0755 "TALVERN.TXT=root:source"
printf 'ssh-ed25519 AAAA root@here\n' >"$work/authorized_keys"
touch -d '2 hours ago' "$work/authorized_keys"
ln -s "$work/authorized_keys" "$work/linked-data/TALVERN.DAT"
place "$work/fifo-data" root 0755 "TALVERN.TXT=root:source"
mkfifo "$work/fifo-data/TALVERN.DAT"
touch -d "2 hours ago" "$work/fifo-data/TALVERN.DAT"
place "$work/no-data" root 0755 "TALVERN.TXT=nobody:source"
# Settings that cannot be read.
place "$work/closed-conf" root 0755 "TALVERN.DAT=root:a closed menu" "talvern-run.conf=root:safe-answers"
chmod 0600 "$work/closed-conf/talvern-run.conf"
place "$work/closed-xdg/talvern" root 0755 "TALVERN.DAT=root:the closed system menu" "talvern-run.conf=root:safe-answers"
chmod 0600 "$work/closed-xdg/talvern/talvern-run.conf"
place "$work/fifo-conf" root 0755 "TALVERN.DAT=root:a menu"
mkfifo "$work/fifo-conf/talvern-run.conf"
place "$work/dangling-conf" root 0755 "TALVERN.DAT=root:a menu"
ln -s "$work/nothing" "$work/dangling-conf/talvern-run.conf"

# Every file of the work area and its contents, to show what a run changed.
snapshot() {
  (cd "$work" && find . -path ./state -prune -o -path ./tmp -prune -o -print0 | sort -z |
    xargs -0 stat -c '%n %U %a %s %Y' && find . -type f ! -path './state/*' -print0 | sort -z | xargs -0 cat)
}

# Runs the cycle as a user in a directory; sets $out, $code, $started (what
# the menu program noted: user|menu|safe, or "no") and $compiled (user|dir
# of the compiler's run, or "no").
run_as() {  # user directory [NAME=value...] -- [word...]
  local user=$1 dir=$2 environment=() prefix=()
  shift 2
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  [ "$user" = nobody ] && prefix=(setpriv --reuid=nobody --regid="$group" --groups="$team")
  rm -f "$work/state/talvern" "$work/state/dreskal"
  out=$(cd "$dir" && timeout 20 env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home-$user" \
    XDG_CONFIG_DIRS="$work/xdg" STATE="$work/state" TMPDIR="$work/tmp" "${environment[@]}" \
    "${prefix[@]}" "$work/bin/talvern-run" "$@" 2>&1 </dev/null)
  code=$?
  started=$(cat "$work/state/talvern" 2>/dev/null) || started=no
  compiled=$(cat "$work/state/dreskal" 2>/dev/null) || compiled=no
}

# ---- The table --------------------------------------------------------------
# A row: the user | the start directory | environment words (space-separated)
# | launcher words | what the menu program notes (user|menu|safe), or
# "no:CODE" for none and that exit code | the compiler's run (dir), or "no"
# | the message, with @ for $work ("" for none).
rows=(
  # A menu found by search.
  "root|$work/sticky|||root|root's own menu|unset|no|the menu in @/sticky is passed over: TALVERN.DAT belongs to nobody"
  "nobody|$work/sticky|||nobody|nobody's own menu|unset|no|the menu in @/sticky is passed over: the directory belongs to root, but others may write it"
  "nobody|$work/team|||nobody|nobody's own menu|unset|no|the menu in @/team is passed over: the directory belongs to root, but others may write it"
  "root|$work/team|||root|root's own menu|unset|no|the menu in @/team is passed over: TALVERN.TXT belongs to nobody"
  "nobody|$work/root-shared|||nobody|root's shared menu|unset|no|"
  "root|$work/nobody-dir|||root|root's own menu|unset|no|the menu in @/nobody-dir is passed over: the directory belongs to nobody"
  "nobody|$work/nobody-dir|||nobody|nobody's menu here|unset|no|"
  "root|$work/foreign-source|||root|root's own menu|unset|no|the menu in @/foreign-source is passed over: TALVERN.TXT belongs to nobody"
  "root|$work/foreign-conf|||root|root's own menu|unset|no|the menu in @/foreign-conf is passed over: talvern-run.conf belongs to nobody"
  "root|$work/foreign-link|||root|root's own menu|unset|no|the menu in @/foreign-link is passed over: TALVERN.DAT is a link to a file of nobody"
  "root|$work/empty|XDG_CONFIG_HOME=$odd||root|the system menu|unset|no|the menu in @/odd^[]0;TITLE^Gconfig/talvern is passed over: the directory belongs to nobody"
  "nobody|$work/empty|||nobody|nobody's own menu|unset|no|"
  # --menu-dir: the menu is used, but only the user's own source is compiled.
  "root|$work/empty||--menu-dir=$work/sticky|root|nobody in sticky|unset|no|@/sticky/TALVERN.DAT is older than its source TALVERN.TXT (owner: nobody), which is not compiled automatically: the source is not yours; the older menu is shown"
  "root|$work/empty||--menu-dir=$work/team|root|the team menu|unset|no|@/team/TALVERN.DAT is older than its source TALVERN.TXT (owner: nobody), which is not compiled automatically: the source is not yours; the older menu is shown"
  "nobody|$work/empty||--menu-dir=$work/team-nobody|nobody|nobody's team menu|unset|no|@/team-nobody/TALVERN.DAT is older than its source TALVERN.TXT (owner: nobody), which is not compiled automatically: the directory is not yours (owner: root); the older menu is shown"
  "root|$work/empty||--menu-dir=$work/linked-data|root|ssh-ed25519 AAAA root@here|unset|no|@/linked-data/TALVERN.DAT is older than its source TALVERN.TXT (owner: root), which is not compiled automatically: TALVERN.DAT is a symbolic link; the older menu is shown"
  "root|$work/empty||--menu-dir=$work/fifo-data|no:1|||no|no TALVERN.DAT in @/fifo-data, and its TALVERN.TXT (owner: root) is not compiled automatically: TALVERN.DAT is not a regular file"
  "root|$work/empty||--menu-dir=$work/no-data|no:1|||no|no TALVERN.DAT in @/no-data, and its TALVERN.TXT (owner: nobody) is not compiled automatically: the source is not yours"
  "root|$work/own-root||--menu-dir=.|root|compiled by root|unset|$work/own-root|"
  "nobody|$work/own-nobody|||nobody|compiled by nobody|unset|$work/own-nobody|"
  # Settings that cannot be read.
  "nobody|$work/empty||--menu-dir=$work/closed-conf|no:1|||no|@/closed-conf/talvern-run.conf cannot be read; nothing is started"
  "root|$work/empty||--menu-dir=$work/closed-conf|root|a closed menu|1|no|"
  "nobody|$work/empty|XDG_CONFIG_DIRS=$work/closed-xdg HOME=$work/empty||no:1|||no|@/closed-xdg/talvern/talvern-run.conf cannot be read; nothing is started"
  "root|$work/fifo-conf|||no:1|||no|@/fifo-conf/talvern-run.conf is not a regular file; nothing is started"
  "nobody|$work/dangling-conf|||no:1|||no|@/dangling-conf/talvern-run.conf cannot be read; nothing is started"
)
for row in "${rows[@]}"; do
  IFS='|' read -r user dir environment words who menu safe compile message <<<"$row"
  what="$user in ${dir#"$work"/} ${environment:+$environment }$words"
  what=${what//$'\e'/^[} what=${what//$'\a'/^G}
  expected_message=${message//@/$work}
  [ -n "$message" ] && expected_message="talvern-run: $expected_message"
  before=$(snapshot)
  # shellcheck disable=SC2086
  run_as "$user" "$dir" $environment -- $words
  case "$who" in
    no:*)
      [ "$started" = no ] || fail "$what: the menu was started ($started)"
      [ "$code" = "${who#no:}" ] || fail "$what: exit code $code, not ${who#no:}"
      ;;
    *) [ "$started" = "$who|$menu|$safe" ] || fail "$what: the menu program noted \"$started\", not \"$who|$menu|$safe\"" ;;
  esac
  if [ "$compile" = no ]; then
    [ "$compiled" = no ] || fail "$what: the compiler was run ($compiled)"
    [ "$(snapshot)" = "$before" ] || fail "$what: files were changed"
  else
    [ "$compiled" = "$user|$compile" ] || fail "$what: the compiler's run was \"$compiled\", not \"$user|$compile\""
  fi
  [ "$out" = "$expected_message" ] || fail "$what: the messages were \"$out\", not \"$expected_message\""
  [ -z "$(printf '%s' "$out" | LC_ALL=C tr -d '\n\040-\176')" ] || fail "$what: raw control bytes in the messages"
done
[ "$(cat "$work/authorized_keys")" = 'ssh-ed25519 AAAA root@here' ] || fail "a file behind a linked TALVERN.DAT was changed"
[ "$failures" -eq 0 ] && pass "menu places, the automatic compile and unreadable settings for two users (${#rows[@]} cases)"

left=$(find "$work/tmp" -mindepth 1 | wc -l)
[ "$left" -eq 0 ] || fail "the cycles left $left files in their temporary area"
[ "$failures" -eq 0 ] || exit 1
echo "launcher_trust: all checks passed"
exit 0
