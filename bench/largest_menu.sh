#!/usr/bin/env bash
# Writes to standard output the largest menu source that the compiler
# accepts: 11 main entries, each with a submenu of 11 command entries (132
# entries, 12 entry blocks and 253 position fields to fill), titles of 20
# characters and descriptions and commands long enough that the data file
# comes to just under the 32,767 bytes the menu program accepts.
#
#   bench/largest_menu.sh [COMMAND_LENGTH] > TALVERN.TXT
#
# COMMAND_LENGTH (default 162) is the length of each command line; the
# default gives a data file of 32,764 bytes.
set -eu
command_length=${1:-162}

printf '%s\n' 'CURSOR_TXT = "Up and down arrows move the bar, RETURN chooses, ESC leaves the menu."'
printf '%s\n' 'THE_TITLE  = "THE LARGEST MENU OF ALL"'
printf '%s\n' 'VERSION    = "Menu %"'
printf '%s\n' 'MENU_TITLE = "Main Menu"'
printf '%s\n' 'HOUR_FLAG = 24'
printf '%s\n' 'DATE_FORMAT = ":/dmy"'

padding=$(printf '%*s' "$command_length" '' | tr ' ' 'x')
description='"This entry is one of many: its description runs over a few lines."'
for main in 0 1 2 3 4 5 6 7 8 9 10; do
  printf '"Main entry %02d______", %d\n%s\n{\n' "$main" $((main % 16)) "$description"
  for sub in 0 1 2 3 4 5 6 7 8 9 10; do
    printf '  "Sub %02d.%02d__________"\n  %s\n  ** echo %s **\n' \
      "$main" "$sub" "$description" "${padding:0:$((command_length - 5))}"
  done
  printf '}\n'
done
