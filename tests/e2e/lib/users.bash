# The start of the checks that run programs as another user: root, setpriv
# and the user nobody are needed (the check is skipped without them), and
# $group is a group nobody belongs to (nogroup where there is one).
# Sourced, not run.

# Ends the script as skipped (77) unless root, setpriv and nobody are there;
# sets $group.
require_other_user() {
  if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "needs root, setpriv and the user nobody: skipped"
    exit 77
  fi
  group=nogroup
  getent group nogroup >/dev/null || group=$(id -g nobody)
}

# A check as another member of a team: `team`, a group number that names no
# group here; `work`, the check's own directory (others may pass through it
# but not list it), removed at the end; pass and fail, which count into
# `failures`; and as_nobody, which runs a command as "nobody" in that team.
start_team_check() {  # name
  team=4242
  while getent group "$team" >/dev/null; do team=$((team + 1)); done
  work=$(mktemp -d "${TMPDIR:-/tmp}/talvern-e2e-$1.XXXXXX")
  work=$(cd "$work" && pwd -P)
  trap 'rm -rf "$work"' EXIT
  chmod 0711 "$work"
  failures=0
  fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
  pass() { echo "ok: $*"; }
  as_nobody() { setpriv --reuid=nobody --regid="$group" --groups="$team" "$@"; }
}
