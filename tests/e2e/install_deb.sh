#!/usr/bin/env bash
# The Debian package made by CPack from the build: it declares the package of
# every shared library the two programs are linked with, and ncurses-bin for
# the launcher, all of them installed on this machine; it
# holds the files of cmake --install, its manual pages compressed, with the
# copyright file and the changelog of this version; lintian (when installed)
# reports no error, no warning and no hardening or section note about it,
# and its programs are hardened; dpkg installs it into a temporary
# root (its own database there), the installed programs work from that root
# (the launcher compiles and shows the example menu in a real terminal), and
# purging it leaves nothing behind but dpkg's own database.
# Arguments: the build directory and the source directory.
set -u

build=$(cd "${1:?build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
. "$source_dir/tests/e2e/lib/tmux.bash"

require_tmux_and_programs "$build/talvern" "$build/dreskal" "$build/talvern-run"
for tool in cpack dpkg dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: no CPackConfig.cmake in $build"; exit 1; }
start_private_tmux talvern-e2e-deb talvern-deb
work=$(cd "$work" && pwd -P)

# Packed under the tightest umask: the package's directories are 0755 all the same.
if ! (umask 077 && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1; then
  echo "FAIL: cpack did not make the package"
  cat "$work/cpack.log"
  exit 1
fi
package=$(find "$work/package" -maxdepth 1 -name 'talvern_*.deb' | head -n1)
[ -n "$package" ] || { echo "FAIL: no talvern_*.deb made"; ls "$work/package"; exit 1; }

# ---- The control fields --------------------------------------------------
[ "$(dpkg-deb -f "$package" Package)" = talvern ] || fail "the package is not named talvern"
version=$(sed -n 's/^project(talvern_menu VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "the package version is not $version"
depends=$(dpkg-deb -f "$package" Depends)
# The packages of the libraries the built programs really load.
needed_packages() {
  for program in "$build/talvern" "$build/dreskal"; do
    objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'
  done | sort -u | while read -r soname; do
    path=$(ldconfig -p | awk -v so="$soname" '$1 == so { print $NF; exit }')
    # A library is known to dpkg by the name its package put it under: the
    # file the link leads to, or (on a merged /usr) the link's own name.
    [ -n "$path" ] && { dpkg -S "$(readlink -f "$path")" || dpkg -S "$path"; } 2>/dev/null |
      sed 's/:.*//' | head -n1
  done | sort -u
}
libraries=$(needed_packages)
[ -n "$libraries" ] || fail "no library package found for the programs"
for needed in $libraries ncurses-bin; do
  printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF -- "$needed" || fail "the package does not depend on $needed: $depends"
done
# Every declared dependency is installed here, in a version that satisfies it.
IFS=',' read -ra items <<<"$depends"
for item in "${items[@]}"; do
  item=$(printf '%s' "$item" | sed 's/^ *//; s/ *$//')
  name=${item%% *}
  have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null)
  if [ -z "$have" ]; then
    have=$(dpkg-query -W -f='${Version}' "$name:$(dpkg --print-architecture)" 2>/dev/null)
  fi
  [ -n "$have" ] || { fail "the dependency $name is not installed here"; continue; }
  case "$item" in
    *"("*)
      relation=$(printf '%s' "$item" | sed 's/.*(\([<>=]*\) *\(.*\))/\1/')
      wanted=$(printf '%s' "$item" | sed 's/.*(\([<>=]*\) *\(.*\))/\2/')
      case "$relation" in
        ">=") op=ge ;; "<=") op=le ;; "=") op=eq ;; ">>") op=gt ;; "<<") op=lt ;; *) op='' ;;
      esac
      [ -n "$op" ] && dpkg --compare-versions "$have" "$op" "$wanted" ||
        fail "the installed $name $have does not satisfy $item"
      ;;
  esac
done
pass "the package declares its dependencies: $depends"

# ---- Its files -------------------------------------------------------------
closed=$(dpkg-deb -c "$package" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $6 }')
[ -z "$closed" ] && pass "every directory of the package packed under umask 077 is 0755" ||
  fail "directories of the package packed under umask 077 are not 0755: $closed"
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
expected="usr/bin/dreskal
usr/bin/talvern
usr/bin/talvern-run
usr/share/doc/talvern/README.md
usr/share/doc/talvern/changelog.gz
usr/share/doc/talvern/copyright
usr/share/doc/talvern/examples/TALVERN.TXT
usr/share/doc/talvern/examples/talvern-run.conf
usr/share/man/man1/dreskal.1.gz
usr/share/man/man1/talvern-run.1.gz
usr/share/man/man1/talvern.1.gz
usr/share/man/man5/talvern.5.gz"
[ "$files" = "$expected" ] || { fail "the package's files differ:"; diff <(printf '%s\n' "$expected") <(printf '%s\n' "$files"); }
unpacked="$work/unpacked"
dpkg-deb -x "$package" "$unpacked"
for page in talvern.1 dreskal.1 talvern-run.1 talvern.5; do
  packed="$unpacked/usr/share/man/man${page##*.}/$page.gz"
  cmp -s <(gzip -dc "$packed") "$source_dir/man/$page" || fail "the packed $page is not the source's page"
done
changelog_top=$(gzip -dc "$unpacked/usr/share/doc/talvern/changelog.gz" | head -n1)
case "$changelog_top" in
  "talvern ($version) "*) pass "the changelog's latest entry is this version" ;;
  *) fail "the changelog's latest entry is not version $version: $changelog_top" ;;
esac
head -n1 "$unpacked/usr/share/doc/talvern/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"

# ---- Hardened programs, checked by lintian ----------------------------------
for program in talvern dreskal; do
  path="$unpacked/usr/bin/$program"
  readelf -d "$path" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$program is not a position-independent executable bound at start"
  readelf -lW "$path" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  nm -D "$path" | grep -q ' U __stack_chk_fail' || fail "$program has no stack protector"
  nm -D "$path" | grep -q ' U __[a-z]*_chk@' || fail "$program calls no fortified function"
  readelf -S "$path" | grep -qw '\.comment' && fail "$program keeps its .comment section"
done
if command -v lintian >/dev/null 2>&1; then
  report=$(lintian --no-cfg --display-info "$package" 2>/dev/null)
  objections=$(printf '%s\n' "$report" | grep -E '^[EW]: |^I: [^ ]+ (hardening-|binary-has-unneeded-section)')
  [ -z "$objections" ] && pass "lintian reports no error, warning or hardening note" ||
    fail "lintian objects to the package:
$objections"
else
  echo "note: lintian is not installed (scripts/install-deps.sh --tests installs it); its check is left out"
fi

# ---- Installed into a temporary root ---------------------------------------
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The libraries live in the real system, not in this root: their absence
# from the root's database is expected.
dpkg_root() { dpkg --root="$root" --force-depends --force-not-root --log=/dev/null "$@"; }
if ! dpkg_root -i "$package" >"$work/dpkg.log" 2>&1; then
  fail "dpkg did not install the package into the temporary root"
  cat "$work/dpkg.log"
  exit 1
fi
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' talvern)" = "install ok installed" ] ||
  fail "the temporary root's dpkg does not list talvern as installed"
for program in talvern dreskal talvern-run; do
  out=$("$root/usr/bin/$program" --version 2>&1)
  [ "$out" = "$program $version" ] || fail "the installed $program --version says \"$out\""
done
mkdir -p "$work/menu" "$work/tmp"
cp "$root/usr/share/doc/talvern/examples/TALVERN.TXT" "$work/menu/"
start_shell deb "$work/menu" "TMPDIR='$work/tmp' HOME='$work' XDG_CONFIG_HOME='$work' XDG_CONFIG_DIRS='$work'"
sleep 0.3
expect_menu deb "the packaged launcher compiles the example" "Main Menu" "'$root/usr/bin/talvern-run'"

# ---- Removed cleanly ---------------------------------------------------------
if dpkg_root --purge talvern >"$work/purge.log" 2>&1; then
  left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
    -not -path './var/lib/dpkg/*')
  [ -z "$left" ] && pass "purging the package leaves nothing behind" || fail "purging left: $left"
  status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' talvern 2>/dev/null)
  case "$status" in
    "" | *not-installed) ;;
    *) fail "after the purge dpkg still lists talvern as \"$status\"" ;;
  esac
else
  fail "dpkg could not purge the package"
  cat "$work/purge.log"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install_deb: all checks passed"
exit 0
