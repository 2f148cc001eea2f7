#!/usr/bin/env bash
# How often one build's tables differ from another's, and where: both
# builds run the same random launches, and the tables, CR LF aside, are
# compared row by row and field by field. Made for the Windows build against
# the Linux build; two Linux builds (an earlier and a later) compare the
# same way.
#
#   digit_sweep.sh [--long] [--launches N] [--vertical N] [--seed S] [--jobs J]
#                  [--rows LEAST MOST] [--wine WINE_RUN WINE_PREFIX] [--node NODE] [--finite]
#                  REFERENCE_DRAG_VERLET REFERENCE_DRAG_COMPARE
#                  OTHER_DRAG_VERLET OTHER_DRAG_COMPARE
#
# A program whose name ends in .exe runs under Wine (--wine); one that ends
# in .js is drag-table.js, the WebAssembly build, run under Node (--node)
# as `drag-table.js verlet|compare SPEED ANGLE STEP`, its table on standard
# output. Any other runs as it is: a build for another processor through a
# script that starts it under an emulator. --finite leaves out, and counts,
# the launches whose reference table holds an infinity or a not-a-number,
# which systems print differently (x87 and SSE -nan, arm64 nan). By default 10
# launches of each program, a short sweep for the test run: one each at
# exactly 0°, 45° and 90°, the others at random angles. --long makes it 2,000
# launches of each, 300 of them at exactly 90°, where a launch's tiny
# horizontal speed (cos(90 × 3.14159 / 180) ≈ 1.3e-6) makes the x columns
# show the last bits of the launch velocity; --launches and --vertical set
# the counts. Speeds from 0.1 m/s to 1000 km/s, a fifth of them above
# 100 km/s, where the flight is long enough for the linear-drag exponential's
# argument, −n/m·t, to pass −1; steps giving from 50,000 to 500,000 rows over
# the vacuum flight (--rows for others: 100 to 5,000 for short tables).
#
# Each table is compared in one pass as both are read, and only its first
# five differing rows are kept: the tables themselves are removed as soon as
# they have been compared. Prints, for each program, the launches, the rows
# and fields compared, the rows that differ, the differing fields of each
# column and the kept rows with their launch; the status is 1 when any row
# differs, 77 when a program is missing (the test run then skips it).
set -euo pipefail

launches=10 vertical=1 seed=1 jobs=2 least_rows=5e4 most_rows=5e5 wine_run="" prefix="" node="" finite=""
while [ $# -gt 0 ]; do
  case $1 in
    --long) launches=2000 vertical=300 ;;
    --launches) launches=$2; shift ;;
    --vertical) vertical=$2; shift ;;
    --seed) seed=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --wine) wine_run=$(realpath "$2") prefix=$(realpath -m "$3"); shift 2 ;;
    --node) node=$2; shift ;;
    --rows) least_rows=$2 most_rows=$3; shift 2 ;;
    --finite) finite=1 ;;
    -*) echo "digit_sweep.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
if [ $# -ne 4 ]; then
  echo "usage: digit_sweep.sh [--long] [--launches N] [--vertical N] [--seed S] [--jobs J]" \
    "[--rows LEAST MOST] [--wine WINE_RUN WINE_PREFIX] [--node NODE] [--finite] REFERENCE_DRAG_VERLET REFERENCE_DRAG_COMPARE" \
    "OTHER_DRAG_VERLET OTHER_DRAG_COMPARE" >&2
  exit 2
fi
for program in "$@"; do
  if [ ! -x "$program" ] && ! [[ $program == *.js && -f $program ]]; then
    echo "SKIPPED: no program $program"
    exit 77
  fi
done
reference_verlet=$(realpath "$1") reference_compare=$(realpath "$2")
other_verlet=$(realpath "$3") other_compare=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One launch a line: speed, angle, step. Of the launches not at 90°, one in
# thirty at exactly 0° and one in thirty at exactly 45° (at least one each).
awk -v n="$launches" -v vertical="$vertical" -v seed="$seed" -v least="$least_rows" -v most="$most_rows" 'BEGIN {
  srand(seed)
  flat = int((n - vertical) / 30); if (flat < 1) flat = 1
  for (i = 0; i < n; ++i) {
    fast = rand() < 0.2
    lowest = fast ? 1e5 : 0.1; highest = fast ? 1e6 : 1e5
    speed = exp(log(lowest) + rand() * (log(highest) - log(lowest)))
    angle = i < vertical ? 90 : i < vertical + flat ? 0 : i < vertical + 2 * flat ? 45 : rand() * 90
    flight = 2 * speed * sin(angle * 3.14159 / 180) / 9.8
    if (flight < 1e-3 * speed / 9.8) flight = 2 * speed / 9.8
    rows = exp(log(least) + rand() * (log(most) - log(least)))
    printf "%.6g %.6g %.6g\n", speed, angle, flight / rows
  }
}' >"$work/launches"

# compare_launch PROGRAM NUMBER SPEED ANGLE STEP: runs both builds in a
# directory of the launch's own and writes the comparison to NUMBER.result:
# a line "rows ROWS differing DIFFERING columns C1 C2 ..." (the differing
# fields of each column, or "layout" for a row whose fields agree and bytes
# do not), then the kept rows.
compare_launch() {
  local program=$1 number=$2 speed=$3 angle=$4 step=$5
  local here=$work/$program/$number
  mkdir -p "$here/reference" "$here/other"
  local side binary attempt status
  for side in reference other; do
    binary=${side}_$program
    binary=${!binary}
    # Now and then, with several programs starting side by side, a run
    # under Wine fails without a word on standard error, and the same run
    # alone succeeds: such a launch is run once more, and counted.
    for attempt in 1 2; do
      status=0
      (cd "$here/$side" &&
        if [[ $binary == *.exe ]]; then
          printf '%s %s %s\n' "$speed" "$angle" "$step" | "$wine_run" "$prefix" "$binary"
        elif [[ $binary == *.js ]]; then
          "$node" "$binary" "$program" "$speed" "$angle" "$step" >Zapis.txt
        else
          printf '%s %s %s\n' "$speed" "$angle" "$step" | "$binary"
        fi >/dev/null 2>"$here/err") || status=$?
      [ "$status" -ne 0 ] && [ ! -s "$here/err" ] && [[ $binary == *.exe ]] && [ "$attempt" = 1 ] || break
      echo "drag-$program $speed $angle $step" >>"$work/$program.again"
    done
    if [ "$status" -ne 0 ]; then
      echo "drag-$program $speed $angle $step: the $side build failed with status $status:" >&2
      cat "$here/err" >&2
      return 1
    fi
    if [ -n "$finite" ] && [ "$side" = reference ] && grep -q -E 'nan|inf' "$here/reference/Zapis.txt"; then
      echo "drag-$program $speed $angle $step" >>"$work/$program.left-out"
      rm -rf "$here"
      return 0
    fi
  done
  # The columns are the reference table's own, as its header names them.
  awk -v reference="$here/reference/Zapis.txt" -v other="$here/other/Zapis.txt" \
    -v launch="drag-$program $speed $angle $step" '
    function keep(line, a, b) {
      if (kept++ < 5) examples = examples "  " launch ", line " line ":\n    reference " a "\n    other     " b "\n"
    }
    BEGIN {
      for (line = 1; (getline a < reference) > 0; ++line) {
        if ((getline b < other) <= 0) { ++differ; keep(line, a, "(no such line)"); continue }
        sub(/\r$/, "", b)
        if (line == 1) width = split(a, label)
        if (line > 1) ++rows
        if (a == b) continue
        ++differ
        n = split(a, x); split(b, y); columns = 0
        for (i = 1; i <= width; ++i) if (x[i] != y[i]) { ++column[i]; ++columns }
        if (columns == 0) ++column["layout"]
        keep(line, a, b)
      }
      while ((getline b < other) > 0) { ++line; ++differ; sub(/\r$/, "", b); keep(line, "(no such line)", b) }
      printf "rows %d differing %d columns", rows, differ
      for (i = 1; i <= width; ++i) printf " %d", column[i]
      printf " %d\nlabels", column["layout"]
      for (i = 1; i <= width; ++i) printf " %s", label[i]
      printf "\n%s", examples
    }' >"$here.result"
  rm -rf "$here"
}
export -f compare_launch
export work wine_run prefix node finite reference_verlet reference_compare other_verlet other_compare

# Wine set up and started before the launches run side by side, so that
# none of them sees it half-started.
[ -z "$wine_run" ] || "$wine_run" "$prefix" --start

status=0
for program in verlet compare; do
  mkdir "$work/$program"
  awk '{ print NR, $0 }' "$work/launches" |
    xargs -P "$jobs" -L 1 bash -c 'compare_launch "$0" "$@"' "$program" || status=1
  echo "drag-$program: $launches launches ($vertical at 90°), seed $seed, $least_rows to $most_rows rows"
  if [ -s "$work/$program.left-out" ]; then
    echo "  launches left out, their reference table holding an infinity or a not-a-number: $(wc -l <"$work/$program.left-out")"
  fi
  if [ -s "$work/$program.again" ]; then
    echo "  launches run twice, the first run under Wine having failed silently: $(wc -l <"$work/$program.again")"
  fi
  for number in $(seq "$launches"); do cat "$work/$program/$number.result" 2>/dev/null || true; done | awk -v program="$program" '
    /^rows / { ++tables; rows += $2; differ += $4; if ($4 > 0) ++differing_tables
               for (i = 6; i <= NF; ++i) column[i - 5] += $i; next }
    /^labels / { width = NF - 1; for (i = 2; i <= NF; ++i) label[i - 1] = $i; label[NF] = "layout"; next }
    { examples = examples $0 "\n" }
    END {
      printf "  tables %d, rows compared %.0f, fields compared %.0f\n", tables, rows, rows * width
      printf "  rows differing %.0f (%.3g%%), in %d tables\n", differ, rows ? 100 * differ / rows : 0, differing_tables
      for (i = 1; i <= width + 1; ++i) if (column[i]) printf "    column %s: %.0f fields\n", label[i], column[i]
      printf "%s", examples
      exit (differ > 0)
    }' || status=1
done
exit $status
