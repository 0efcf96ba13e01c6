#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR: the three programs in bin/, the
# four manual pages, the README and the example menu in the documentation
# folder, nothing else; the pages render without a warning (groff -ww and
# mandoc's lint); and the installed programs work from there: the launcher
# started through a link in another folder compiles a copy of the installed
# example menu and shows it in a real terminal. The uninstall target, given
# the same DESTDIR, removes every installed file and the documentation folder,
# and the folders the installation made. Into /usr/local of a root that holds
# folders and a file of its own, and with a Debian package built in between
# (whose own installation lists /usr in install_manifest.txt): the uninstall
# refuses another DESTDIR and removes nothing then; with the right one it
# removes every installed file and the folders that the installation made,
# and keeps the folders that were there before and the file of the root's own.
# Arguments: the build directory and the source directory.
set -u

. "$(dirname "$0")/lib/tmux.bash"
start_check install "$1" "$2" talvern dreskal talvern-run
root="$work/root"

# Installed under the tightest umask into a root that does not exist yet.
if ! (umask 077 && DESTDIR="$root" cmake --install "$build" --prefix /usr) >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install failed"
  cat "$work/install.log"
  exit 1
fi

expected="usr/bin/dreskal
usr/bin/talvern
usr/bin/talvern-run
usr/share/doc/talvern/README.md
usr/share/doc/talvern/examples/TALVERN.TXT
usr/share/doc/talvern/examples/talvern-run.conf
usr/share/man/man1/dreskal.1
usr/share/man/man1/talvern-run.1
usr/share/man/man1/talvern.1
usr/share/man/man5/talvern.5"
installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$installed" = "$expected" ]; then
  pass "cmake --install puts the programs, the pages and the documentation in place"
else
  fail "installed files differ from the expected list:"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed")
fi
for program in talvern dreskal talvern-run; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not installed as a program"
done
closed=$(find "$root" -type d ! -perm 0755 -printf '%m %P\n')
[ -z "$closed" ] && pass "every directory made by the installation under umask 077 is 0755" ||
  fail "directories made under umask 077 are not 0755: $closed"

# ---- The manual pages render cleanly ----------------------------------------
if command -v groff >/dev/null 2>&1 && command -v mandoc >/dev/null 2>&1; then
  for page in "$root"/usr/share/man/man?/*; do
    name=$(basename "$page")
    warnings=$(groff -man -ww -z "$page" 2>&1; groff -t -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $name: $warnings"
    lint=$(mandoc -T lint "$page" 2>&1)
    [ $? -eq 0 ] && [ -z "$lint" ] || fail "mandoc -T lint about $name: $lint"
    head -n 3 "$page" | grep -q '^\.TH ' || fail "$name has no .TH line at its top"
  done
  # Every keyword of the menu source is in the source format's page.
  for keyword in CURSOR_TXT THE_TITLE VERSION MENU_TITLE HOUR_FLAG DATE_FORMAT BORDER TITLE \
    M1-TITLE M2-TITLE M1-TEXT M2-TEXT HIGHLIGHT BACKGROUND HELP; do
    mandoc -T ascii "$root/usr/share/man/man5/talvern.5" | col -b | grep -qw -- "$keyword" ||
      fail "talvern(5) does not describe $keyword"
  done
  pass "the manual pages render without warnings"
else
  echo "skipped: groff or mandoc is not installed (scripts/install-deps.sh --tests installs them)"
fi

# ---- The installed programs work -------------------------------------------
out=$("$root/usr/bin/talvern-run" --version 2>&1)
[ "$out" = "talvern-run $("$root/usr/bin/talvern" --version | cut -d' ' -f2)" ] ||
  fail "the installed launcher and menu disagree on the version: $out"
mkdir -p "$work/bin" "$work/menu" "$work/tmp"
ln -s "$root/usr/bin/talvern-run" "$work/bin/talvern-run"
cp "$root/usr/share/doc/talvern/examples/TALVERN.TXT" "$work/menu/"
start_shell installed "$work" "TMPDIR='$work/tmp' HOME='$work' XDG_CONFIG_HOME='$work' XDG_CONFIG_DIRS='$work'"
sleep 0.3
expect_menu installed "the installed launcher compiles the installed example" "Main Menu" \
  "'$work/bin/talvern-run' --menu-dir='$work/menu'"
[ -f "$work/menu/TALVERN.DAT" ] || fail "the installed dreskal did not compile the example"

# ---- Removed again -------------------------------------------------------------
if (DESTDIR="$root" cmake --build "$build" --target uninstall) >"$work/uninstall.log" 2>&1; then
  left=$(cd "$root" && find . \( -type f -o -type l -o -path ./usr/share/doc/talvern \) -printf '%P\n')
  [ -z "$left" ] && pass "the uninstall target removes the installed files and the documentation folder" ||
    fail "the uninstall target left: $left"
else
  fail "the uninstall target failed"
  cat "$work/uninstall.log"
fi

left=$(find "$root" -mindepth 1 -printf '%P\n')
[ -z "$left" ] && pass "the uninstall target removes the folders that the installation made" ||
  fail "the uninstall target left the folders: $left"

# ---- Into /usr/local, a package built in between ------------------------------
local_root="$work/local-root"
mkdir -p "$local_root/usr/local/bin" "$local_root/usr/local/share/man/man1"
echo "not the menu's" >"$local_root/usr/local/bin/other"
before=$(cd "$local_root" && find . | sort)
if ! (DESTDIR="$local_root" cmake --install "$build" --prefix /usr/local) >"$work/install-local.log" 2>&1; then
  fail "cmake --install into /usr/local failed"
  cat "$work/install-local.log"
fi
installed=$(cd "$local_root/usr/local" && find . -type f ! -name other | sed 's|^\./|usr/|' | sort)
[ "$installed" = "$expected" ] || fail "the installation into /usr/local holds other files: $installed"
if command -v cpack >/dev/null 2>&1 && command -v dpkg-deb >/dev/null 2>&1; then
  if (cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1; then
    grep -qx '/usr/bin/talvern' "$build/install_manifest.txt" ||
      fail "the package build did not write its own list into install_manifest.txt"
  else
    fail "cpack did not make the package"
    cat "$work/cpack.log"
  fi
else
  echo "note: cpack or dpkg-deb is missing; the uninstall is checked without a package built in between"
fi
if (DESTDIR="$work/elsewhere" cmake --build "$build" --target uninstall) >"$work/uninstall-elsewhere.log" 2>&1; then
  fail "the uninstall target ran with a DESTDIR that is not the installation's"
fi
grep -q "DESTDIR=$local_root" "$work/uninstall-elsewhere.log" ||
  fail "the refused uninstall does not name the installation's DESTDIR: $(cat "$work/uninstall-elsewhere.log")"
[ -e "$local_root/usr/local/bin/talvern" ] && [ ! -e "$work/elsewhere" ] ||
  fail "the refused uninstall removed or made something"
if (DESTDIR="$local_root" cmake --build "$build" --target uninstall) >"$work/uninstall-local.log" 2>&1; then
  after=$(cd "$local_root" && find . | sort)
  [ "$after" = "$before" ] &&
    pass "after a package build the uninstall removes the /usr/local files and the folders it made, nothing else" ||
    { fail "the uninstall from /usr/local did not give back the root as it was:"; diff <(echo "$before") <(echo "$after"); }
else
  fail "the uninstall target from /usr/local failed"
  cat "$work/uninstall-local.log"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install_files: all checks passed"
exit 0
