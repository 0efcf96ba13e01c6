#!/bin/sh
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/install-deps.sh [--tests]
set -eu

packages="cmake g++ make pkg-config libncurses-dev"
if [ "${1:-}" = "--tests" ]; then
  # GoogleTest, tmux for the end-to-end tests, clang with its runtime for the
  # fuzzer, the manual page checkers, and dpkg-dev for the Debian package's
  # library dependencies.
  packages="$packages libgtest-dev tmux clang libclang-rt-dev mandoc groff-base dpkg-dev"
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
