#!/usr/bin/env bash
# Writes to standard output a menu source of about SIZE_MB megabytes that
# the compiler accepts: the largest legal menu (bench/largest_menu.sh) with
# comment lines of 80 characters after each of its lines, as a long source
# that is mostly notes would have them. Its data file is that of the
# largest menu.
#
#   bench/large_source.sh [SIZE_MB] > TALVERN.TXT
#
# SIZE_MB defaults to 10.
set -eu
size_mb=${1:-10}
here=$(cd "$(dirname "$0")" && pwd)
"$here/largest_menu.sh" | awk -v target=$((size_mb * 1024 * 1024)) '
  { line[NR] = $0; bytes += length($0) + 1 }
  END {
    comment = "-- A comment line that the compiler reads and passes over, as long as most lines."
    per = int((target - bytes) / (length(comment) + 1) / (NR - 6)) + 1
    for (i = 1; i <= NR; i++) {
      print line[i]
      if (i > 6) for (k = 0; k < per; k++) print comment
    }
  }'
