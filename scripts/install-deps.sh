#!/bin/sh
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/install-deps.sh [--tests]
set -eu

packages="cmake g++ make pkg-config libncurses-dev"
if [ "${1:-}" = "--tests" ]; then
  # GoogleTest, tmux for the end-to-end tests, clang with its runtime for the
  # fuzzer, the manual page checkers, dpkg-dev for the Debian package's
  # library dependencies, lintian to check the package, and faketime to run
  # the tests that read the clock on set dates.
  packages="$packages libgtest-dev tmux clang libclang-rt-dev mandoc groff-base dpkg-dev lintian faketime"
  # The Windows build and its tests: mingw-w64, GoogleTest's sources for it,
  # and wine to run its programs (without wine's many recommended packages).
  windows_packages="g++-mingw-w64-x86-64-posix googletest wine64 wine"
fi

missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$p"
  done
}
missing=$(missing_of $packages)
missing_windows=$(missing_of ${windows_packages:-})
[ -z "$missing" ] && [ -z "$missing_windows" ] && exit 0

echo "Installing:$missing$missing_windows"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
if [ -n "$missing" ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi
if [ -n "$missing_windows" ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing_windows
fi
