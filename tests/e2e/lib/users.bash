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
