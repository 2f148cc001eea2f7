#!/usr/bin/env bash
# How often the Windows build's tables differ from the Linux build's, and
# where: both builds run the same random launches, and the tables, CR LF
# aside, are compared row by row and field by field. MinGW's cosine, sine
# and exponential are not glibc's, so a last digit may differ now and then.
#   digit_sweep.sh LAUNCHES SEED WINE_RUN WINE_PREFIX \
#     LINUX_DRAG_VERLET LINUX_DRAG_COMPARE WINDOWS_DRAG_VERLET WINDOWS_DRAG_COMPARE \
#     [LOWEST_SPEED HIGHEST_SPEED]
# Prints, for each program, the launches, rows and fields compared, the rows
# that differ, the differing fields of each column, and the first few
# differing rows with their launch.
set -euo pipefail
launches=$1 seed=$2
wine_run=$(realpath "$3") prefix=$(realpath -m "$4")
linux_verlet=$(realpath "$5") linux_compare=$(realpath "$6")
windows_verlet=$(realpath "$7") windows_compare=$(realpath "$8")
lowest=${9:-0.1} highest=${10:-1e6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"

# Speeds from 0.1 m/s to 1000 km/s unless told, even in their logarithm:
# above about 50 km/s the flight lasts long enough for the linear-drag
# exponential's argument, -n/m·t, to pass -0.1. Angles from 0 to 90
# degrees, a tenth of them at 0, 45 or 90 exactly; steps giving from 10 to
# 20000 rows over the vacuum flight.
awk -v n="$launches" -v seed="$seed" -v lowest="$lowest" -v highest="$highest" 'BEGIN {
  srand(seed)
  for (i = 0; i < n; ++i) {
    speed = exp(log(lowest) + rand() * (log(highest) - log(lowest)))
    r = rand()
    angle = r < 0.033 ? 0 : r < 0.067 ? 45 : r < 0.1 ? 90 : rand() * 90
    flight = 2 * speed * sin(angle * 3.14159 / 180) / 9.8
    if (flight < 1e-3) flight = 2 * speed / 9.8
    rows = exp(log(10) + rand() * (log(20000) - log(10)))
    printf "%.6g %.6g %.6g\n", speed, angle, flight / rows
  }
}' >"$work/launches"

for program in verlet compare; do
  linux=linux_$program windows=windows_$program
  : >"$work/$program.rows"
  number=0
  while read -r speed angle step; do
    number=$((number + 1))
    for side in linux windows; do
      (cd "$work/$side" && rm -f Zapis.txt &&
        if [ "$side" = linux ]; then
          printf '%s %s %s\n' "$speed" "$angle" "$step" | "${!linux}" >/dev/null 2>"$work/err"
        else
          printf '%s %s %s\n' "$speed" "$angle" "$step" |
            "$wine_run" "$prefix" "${!windows}" >/dev/null 2>"$work/err"
        fi) || {
        echo "drag-$program $speed $angle $step: the $side build failed (status $?):" >&2
        cat "$work/err" >&2
        exit 1
      }
    done
    tr -d '\r' <"$work/windows/Zapis.txt" >"$work/windows.txt"
    # One line per row compared: the launch, the row and the numbers of the
    # columns that differ (none: an empty list).
    awk -v launch="$number: $speed $angle $step" '
      FNR == NR { linux[FNR] = $0; next }
      FNR > 1 {
        split(linux[FNR], a); n = split($0, b); columns = ""
        for (i = 1; i <= n; ++i) if (a[i] != b[i]) columns = columns " " i
        if (linux[FNR] != $0 && columns == "") columns = " layout"
        print launch "|" FNR "|" columns "|" linux[FNR] "|" $0
      }
      END { if (length(linux) != FNR) print launch "|rows|" length(linux) " against " FNR "||" }
    ' "$work/linux/Zapis.txt" "$work/windows.txt" >>"$work/$program.rows"
  done <"$work/launches"

  echo "drag-$program: $launches launches, seed $seed, speeds $lowest to $highest m/s"
  awk -F'|' -v program="$program" '
    { ++rows; if ($3 != "") { ++differ; n = split($3, c, " "); for (i = 1; i <= n; ++i) ++column[c[i]]; fields += n
                              if (shown++ < 5) examples = examples "  launch " $1 ", row " $2 ":\n    linux   " $4 "\n    windows " $5 "\n" } }
    END {
      split(program == "verlet" ? "X Y Xv Yv" : "Xb Yb Xt Yt Xv Yv Xv2 Yv2", label, " ")
      width = program == "verlet" ? 4 : 8
      printf "  rows compared %d, fields compared %d\n", rows, rows * width
      printf "  rows differing %d (%.3g%%), fields differing %d\n", differ, 100 * differ / rows, fields
      for (i = 1; i <= width; ++i) if (column[i]) printf "    column %s: %d fields\n", label[i], column[i]
      if (column["layout"]) printf "    rows laid out differently: %d\n", column["layout"]
      printf "%s", examples
    }' "$work/$program.rows"
done
