# The test menus that several scripts use, kept once in tests/e2e/menus/.
# Sourced by the scripts.

menus_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../menus" && pwd)"

# Writes the menu source menus/NAME.txt as FILE, with TITLE as its screen
# title (in place of the fixture's @TITLE@), byte for byte otherwise.
write_menu() {  # name file title
  local text
  text=$(cat "$menus_dir/$1.txt" && echo .) || return 1
  text=${text%.}
  printf '%s' "${text//@TITLE@/"$3"}" >"$2"
}
