#!/usr/bin/env bash
# What the menu's terminal output costs, beside the least a terminal needs
# and beside dialog, for one or more builds in one run.
#
#   bench/terminal_bench.sh [--rounds N] [--idle SECONDS] LABEL=BUILD_DIR...
#
# For each build (its talvern and dreskal), with a menu of the eight entries
# that the harness's peers show and with examples/TALVERN.TXT:
#   - bytes and write(2) calls of the first screen, a bar move (Down, Up),
#     the example's first submenu opened (Right) and closed (Left), and one
#     sideways step of the opening animation, each beside the floor that the
#     harness's floor.py computes from the program's own output;
#   - system calls per bar move;
#   - the submenu closed in expert mode (writes);
#   - the submenu opened on a pseudo-terminal that reports 9600 baud and is
#     read at 960 bytes a second: milliseconds from the key to the last byte,
#     beside the floor bytes of the open over 960 B/s, and whether the final
#     screen equals the one of a fast run;
#   - the same open on a pseudo-terminal that reports 38400 baud (as one
#     behind ssh does whatever the link) read at 960 bytes a second, with
#     and without --no-animation;
#   - five Down keys 30 ms apart on such lines of 9600 and 2400 baud:
#     milliseconds from the first key to the last byte, beside a floor of
#     the last key's time (120 ms) and the floor bytes of the whole change
#     over the line's rate, and whether the final screen is a fast run's;
#   - the first screen and a whole redraw (SIGWINCH) with TERM=vt100, screen
#     and tmux-256color (none of them erases in the current background or
#     has erase-characters), beside the floor of such a terminal (floor.py
#     --no-ech);
#   - first-screen time and peak memory beside dialog (compare.sh, N rounds
#     in turn, medians), and wake-ups and CPU time over SECONDS idle.
# Prints markdown tables. Needs /usr/bin/python3 with python3-pyte, strace,
# dialog, and the shared harness at ../shared/tools/tuibench beside the
# project (HARNESS_DIR overrides the place).
set -eu
export LC_ALL=C.UTF-8

rounds=7
idle=70
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,20s/^# \{0,1\}//p' "$0" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
harness=${HARNESS_DIR:-$source_dir/../shared/tools/tuibench}
[ -x "$harness/tuibench.py" ] || { echo "no harness at $harness" >&2; exit 2; }
python=/usr/bin/python3
steps="$here/terminal_steps.py"
floor() { "$python" "$here/floor_run.py" "$harness/floor.py" "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peers' menu: eight entries, as dialog shows them.
mkdir -p "$work/source/eight" "$work/source/example"
{
  echo 'CURSOR_TXT = "Choose an entry"'
  echo 'THE_TITLE = "Main Menu"'
  echo 'VERSION = "Version %"'
  echo 'MENU_TITLE = "Main Menu"'
  for name in Letters Utilities Games Accounts Backups Network Editors Exit; do
    printf '"%s"\n"The %s entry."\n** echo %s **\n' "$name" "$name" "$name"
  done
} >"$work/source/eight/TALVERN.TXT"
cp "$source_dir/examples/TALVERN.TXT" "$work/source/example/TALVERN.TXT"

labels=()
for pair in "$@"; do
  label=${pair%%=*}
  build=$(cd "${pair#*=}" && pwd)
  labels+=("$label")
  for menu in eight example; do
    mkdir -p "$work/$label/$menu"
    cp "$work/source/$menu/TALVERN.TXT" "$work/$label/$menu/"
    (cd "$work/$label/$menu" && "$build/dreskal" >/dev/null) || { echo "$label: dreskal failed" >&2; exit 1; }
  done
  echo "$build/talvern" >"$work/$label/program"
done

# field FILE STEP NAME: the value after NAME on the line of step STEP (1-based)
field() { awk -v n="$2" -v name="$3" '/^step/ { if (++i == n) for (k = 1; k < NF; k++) if ($k == name) print $(k + 1) }' "$1"; }
floor_of() { floor "$@" | sed 's/= */=/g' | awk '{ for (k = 1; k <= NF; k++) if ($k ~ /^floor_bytes=/) print substr($k, 13) }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "## Bytes and writes (floor: floor.py on the program's own output)"
echo
echo "| build | first screen, 8 entries | bar move | submenu open | submenu close | expert-mode close | one animation step | system calls per bar move |"
echo "|---|---|---|---|---|---|---|---|"
for label in "${labels[@]}"; do
  program=$(cat "$work/$label/program")
  out=$work/$label/eight.steps
  "$python" "$steps" --syscalls --cwd "$work/$label/eight" --out "$out" -- "$program" -- first down up down up >"$out.txt"
  floors=($(floor_of "$out"/step0.raw "$out"/step1.raw "$out"/step2.raw))
  first="$(field "$out.txt" 1 bytes) B, $(field "$out.txt" 1 writes) writes (floor ${floors[0]})"
  bar="$(field "$out.txt" 2 bytes) B, $(field "$out.txt" 2 writes) writes (floor ${floors[1]})"
  calls=$(for n in 2 3 4 5; do field "$out.txt" $n syscalls; done | median)
  ex=$work/$label/example.steps
  # The idle step at the end takes the exit's own write.
  "$python" "$steps" --writes --cwd "$work/$label/example" --out "$ex" -- "$program" -- first right left idle=0.3 >"$ex.txt"
  efloors=($(floor_of "$ex"/step0.raw "$ex"/step1.raw "$ex"/step2.raw))
  open="$(field "$ex.txt" 2 bytes) B, $(field "$ex.txt" 2 writes) writes (floor ${efloors[1]})"
  close_frames=$(ls "$ex"/step2.frame*.raw 2>/dev/null | grep -c . || true)
  close="$(field "$ex.txt" 3 bytes) B, $(field "$ex.txt" 3 writes) writes for $close_frames frames (floor ${efloors[2]})"
  xp=$work/$label/expert.steps
  "$python" "$steps" --writes --cwd "$work/$label/example" --out "$xp" -- "$program" -x -- first right left idle=0.3 >"$xp.txt"
  expert="$(field "$xp.txt" 3 bytes) B, $(field "$xp.txt" 3 writes) writes"
  # One sideways step of the animation: the frames of the open (writes
  # less than 2 ms apart) after its first, up to the last two, each beside
  # its own floor; the medians.
  frames_list=$(ls "$ex"/step1.frame*.raw 2>/dev/null | sort -V)
  nframes=$(printf '%s\n' "$frames_list" | grep -c . || true)
  keep=$(printf '%s\n' "$frames_list" | sed -n "2,$((nframes - 2))p" | xargs -n1 basename | tr '\n' ' ')
  floor $(ls "$ex"/step0.frame*.raw | sort -V) $frames_list | awk -v keep="$keep" '
    BEGIN { n = split(keep, k, " "); for (i = 1; i <= n; i++) want[k[i]] = 1 }
    ($1 in want) {
      line = $0; gsub(/= +/, "=", line); split(line, f, " ")
      for (i in f) { if (f[i] ~ /^program_bytes=/) p = substr(f[i], 15); if (f[i] ~ /^floor_bytes=/) q = substr(f[i], 13) }
      print p, q }' >"$ex.frames"
  step_bytes=$(cut -d' ' -f1 "$ex.frames" | median)
  step_floor=$(cut -d' ' -f2 "$ex.frames" | median)
  per_frame=$(awk -v w="$(field "$ex.txt" 2 writes)" -v f="$nframes" 'BEGIN { printf "%.1f", w / f }')
  frames="$step_bytes B, $per_frame writes a frame (floor $step_floor)"
  echo "| $label | $first | $bar | $open | $close | $expert | $frames | $calls |"
  echo "${efloors[1]}" >"$work/$label/open_floor"
done
echo

echo "## The submenu open at 9600 baud, read at 960 B/s"
echo
echo "| build | bytes | ms from the key to the last byte | its floor bytes / 960 B/s | ratio | final screen as on a fast line |"
echo "|---|---|---|---|---|---|"
for label in "${labels[@]}"; do
  program=$(cat "$work/$label/program")
  slow=$work/$label/slow
  "$python" "$steps" --baud 9600 --rate 960 --settle 400 --cwd "$work/$label/example" --out "$slow" \
    -- "$program" -- first right >"$slow.txt"
  "$python" "$steps" --cwd "$work/$label/example" --out "$slow.fast" -- "$program" -- first right >"$slow.fast.txt"
  ms=$(field "$slow.txt" 2 ms)
  open_floor=$(cat "$work/$label/open_floor")
  floor_ms=$(awk -v b="$open_floor" 'BEGIN { printf "%.0f", b / 960 * 1000 }')
  ratio=$(awk -v a="$ms" -v b="$floor_ms" 'BEGIN { printf "%.2f", a / b }')
  same=no
  [ "$(grep '^screen' "$slow.txt")" = "$(grep '^screen' "$slow.fast.txt")" ] && same=yes
  echo "| $label | $(field "$slow.txt" 2 bytes) | $ms | $floor_ms | $ratio | $same |"
done
echo

echo "## The submenu open on a pseudo-terminal that reports 38400 baud, read at 960 B/s (a slow link behind ssh)"
echo
echo "| build | options | bytes | ms from the key to the last byte | its floor bytes / 960 B/s | ratio | final screen as on a fast line |"
echo "|---|---|---|---|---|---|---|"
for label in "${labels[@]}"; do
  program=$(cat "$work/$label/program")
  for options in "" "--no-animation"; do
    slow=$work/$label/ssh$options
    # shellcheck disable=SC2086
    "$python" "$steps" --baud 38400 --rate 960 --settle 400 --cwd "$work/$label/example" --out "$slow" \
      -- "$program" $options -- first right >"$slow.txt"
    # shellcheck disable=SC2086
    "$python" "$steps" --cwd "$work/$label/example" --out "$slow.fast" -- "$program" $options -- first right >"$slow.fast.txt"
    ms=$(field "$slow.txt" 2 ms)
    open_floor=$(cat "$work/$label/open_floor")
    floor_ms=$(awk -v b="$open_floor" 'BEGIN { printf "%.0f", b / 960 * 1000 }')
    ratio=$(awk -v a="$ms" -v b="$floor_ms" 'BEGIN { printf "%.2f", a / b }')
    same=no
    [ "$(grep '^screen' "$slow.txt")" = "$(grep '^screen' "$slow.fast.txt")" ] && same=yes
    echo "| $label | ${options:-none} | $(field "$slow.txt" 2 bytes) | $ms | $floor_ms | $ratio | $same |"
  done
done
echo

echo "## Five Down keys 30 ms apart on a slow line, read at its rate"
echo
echo "| build | baud | bytes | ms from the first key to the last byte | floor ms | ratio | final screen as on a fast line |"
echo "|---|---|---|---|---|---|---|"
for label in "${labels[@]}"; do
  program=$(cat "$work/$label/program")
  "$python" "$steps" --cwd "$work/$label/eight" --out "$work/$label/keys.fast" -- "$program" -- first 'down*5@30' >"$work/$label/keys.fast.txt"
  for baud in 9600 2400; do
    keys=$work/$label/keys$baud
    rate=$((baud / 10))
    "$python" "$steps" --baud "$baud" --rate "$rate" --settle 400 --cwd "$work/$label/eight" --out "$keys" \
      -- "$program" -- first 'down*5@30' >"$keys.txt"
    change=$(floor_of "$keys"/step0.raw "$keys"/step1.raw | sed -n 2p)
    ms=$(field "$keys.txt" 2 ms)
    floor_ms=$(awk -v b="$change" -v r="$rate" 'BEGIN { printf "%.0f", 120 + b / r * 1000 }')
    ratio=$(awk -v a="$ms" -v b="$floor_ms" 'BEGIN { printf "%.2f", a / b }')
    same=no
    [ "$(grep '^screen' "$keys.txt")" = "$(grep '^screen' "$work/$label/keys.fast.txt")" ] && same=yes
    echo "| $label | $baud | $(field "$keys.txt" 2 bytes) | $ms | $floor_ms | $ratio | $same |"
  done
done
echo

echo "## Without background colour erase and erase-characters: bytes beside the floor"
echo
echo "| build | TERM | menu | first screen | floor | ratio | whole redraw | floor | ratio |"
echo "|---|---|---|---|---|---|---|---|---|"
for label in "${labels[@]}"; do
  program=$(cat "$work/$label/program")
  for term in vt100 screen tmux-256color; do
  for menu in eight example; do
    vt=$work/$label/$term.$menu
    "$python" "$steps" --term "$term" --cwd "$work/$label/$menu" --out "$vt" -- "$program" -- first redraw >"$vt.txt"
    row="| $label | $term | $menu"
    for n in 0 1; do
      bytes=$(stat -c %s "$vt/step$n.raw")
      # Each is a screen from a clear: its floor as a first screen.
      f=$(floor_of --no-ech "$vt/step$n.raw")
      row="$row | $bytes | $f | $(awk -v a="$bytes" -v b="$f" 'BEGIN { printf "%.2f", a / b }')"
    done
    echo "$row |"
  done
  done
done
echo

echo "## Start, memory and idle beside dialog ($rounds rounds in turn, medians; idle $idle s)"
echo
cmds=()
for label in "${labels[@]}"; do
  cmds+=("--label $label --cwd $work/$label/eight -- $(cat "$work/$label/program")")
done
entries='1 Letters 2 Utilities 3 Games 4 Accounts 5 Backups 6 Network 7 Editors 8 Exit'
cmds+=("--label dialog -- dialog --title 'Main Menu' --menu 'Choose an entry' 20 60 12 $entries")
echo '```'
"$harness/compare.sh" --rounds "$rounds" --idle 1 --count 4 --key down --key up -- "${cmds[@]}" 2>/dev/null \
  | grep -E '^(figure|first_byte_ms|first_screen_ms|first_screen_bytes|startup_cpu_ms|peak_rss_kb|exit_ms|key_bytes_median)' || true
echo '```'
echo
# Idle: every build at the same time, each in a pseudo-terminal of its own,
# after a bar move; wake-ups are the program's context switches.
for label in "${labels[@]}"; do
  "$python" "$steps" --cwd "$work/$label/eight" --out "$work/$label/idle" \
    -- "$(cat "$work/$label/program")" -- first down "idle=$idle" >"$work/$label/idle.txt" &
done
wait
echo "| build | wake-ups in $idle s idle | CPU time in $idle s idle |"
echo "|---|---|---|"
for label in "${labels[@]}"; do
  awk -v label="$label" '/^idle/ { printf "| %s | %d | %.2f ms |\n", label, $5, $7 }' "$work/$label/idle.txt"
done
