#!/usr/bin/env bash
# tools/flight-figures against the closed forms of the vacuum flight, on
# tables the built programs write, and against small hand-written tables.
#   flight_figures_test.sh errors|figures DRAG_VERLET DRAG_COMPARE FLIGHT_FIGURES
set -uo pipefail
. "$(dirname "$0")/checks.sh"
mode=$1
verlet=$(realpath "$2") compare=$(realpath "$3") figures=$(realpath "$4")
scratch

flight_figures() { run "$figures" "$@"; }

# expect_error MESSAGE ARGUMENT...: flight-figures fails and says MESSAGE.
expect_error() {
  local message=$1
  shift
  flight_figures "$@"
  check "flight-figures $*: status 1" [ "$status" -eq 1 ]
  check "flight-figures $*: says '$message'" grep -qF -- "$message" err.txt
  check "flight-figures $*: prints no figures" [ ! -s out.txt ]
}

# figure TRAJECTORY COLUMN: a column of out.txt (--tsv) by its header name,
# on the line of TRAJECTORY.
figure() {
  awk -F '\t' -v trajectory="$1" -v name="$2" '
    NR == 1 { for (c = 1; c <= NF; c++) if ($c == name) column = c; next }
    $3 == trajectory { print $column }' out.txt
}

# near VALUE EXPECTED TOLERANCE: |VALUE - EXPECTED| <= TOLERANCE, all numbers.
near() {
  awk -v v="$1" -v e="$2" -v t="$3" \
    'BEGIN { exit !(v ~ /^-?[0-9.]+(e[-+]?[0-9]+)?$/ && (v - e <= t && e - v <= t)) }'
}

case "$mode" in
errors)
  flight_figures --help
  check "--help exits 0" [ "$status" -eq 0 ]
  for word in --step --tsv peak_height range_kind flight_time_error landing_angle peak_lost_percent; do
    check "--help names $word" grep -q -- "$word" out.txt
  done

  table verlet 10 45 0.1 verlet.txt
  table compare 10 45 0.1 compare.txt
  printf 'x y\n1 2\n' > other.txt
  head -n 1 verlet.txt > empty.txt
  # Row 3 without its last number, and a drag-compare table cut off in
  # its last row.
  sed '5s/ *[^ ]* *$/ /' verlet.txt > gap.txt
  head -c -30 compare.txt > cut.txt
  last_row=$(($(wc -l < compare.txt) - 2))

  expect_error 'no table Zapis.txt'
  expect_error 'unknown option --bogus' --bogus verlet.txt
  expect_error '--step needs a value' verlet.txt --step
  for step in 0 -0.1 abc 1,5; do
    expect_error "--step $step: give the table's time step" --step "$step" verlet.txt
  done
  expect_error 'other.txt has an unknown layout' verlet.txt other.txt
  expect_error 'empty.txt has no rows below its header' empty.txt
  expect_error 'row 3 of gap.txt has 3 numbers, not 4' gap.txt
  expect_error "row $last_row of cut.txt has 6 numbers, not 8" cut.txt
  ;;
figures)
  # The vacuum trajectory of each table against its closed forms, with the
  # programs' pi and g: the peak within the printed resolution of its
  # height, the peak's x and the range within a step's travel, and the
  # peak time, flight time, landing speed and angle within the
  # uncertainties given for them. Launches whose table ends with the
  # vacuum far above the ground (drag-verlet at 300 m/s: 167 m up), at
  # steps down to 1e-5, where neighbouring rows differ by less than the
  # printed digits.
  while read -r program speed angle step; do
    table "$program" "$speed" "$angle" "$step" table.txt
    flight_figures --tsv --step "$step" table.txt
    case_name="drag-$program $speed m/s, $angle°, step $step"
    check "$case_name: status 0" [ "$status" -eq 0 ]
    read -r range height flight peak_time < <(awk -v V="$speed" -v A="$angle" 'BEGIN {
      B = A * 3.14159 / 180
      printf "%.12g %.12g %.12g %.12g\n", V * V * sin(2 * B) / 9.8, (V * sin(B)) ^ 2 / 19.6, 2 * V * sin(B) / 9.8, V * sin(B) / 9.8 }')
    travel=$(awk -v V="$speed" -v h="$step" 'BEGIN { print V * h }')
    resolution=$(awk -v H="$height" 'BEGIN { e = int(log(H) / log(10)); if (10 ^ e > H) e--; print 10 ^ (e - 5) }')
    launch_angle=$(awk -v A="$angle" 'BEGIN { printf "%.12g\n", A * 3.14159 / 180 * 45 / atan2(1, 1) }')
    check "$case_name: peak $(figure vacuum peak_height), closed form $height" \
      near "$(figure vacuum peak_height)" "$height" "$resolution"
    check "$case_name: peak x $(figure vacuum peak_x), closed form $range / 2" \
      near "$(figure vacuum peak_x)" "$(awk -v R="$range" 'BEGIN { print R / 2 }')" "$travel"
    check "$case_name: range $(figure vacuum range), closed form $range" \
      near "$(figure vacuum range)" "$range" "$travel"
    check "$case_name: the range is extrapolated" [ "$(figure vacuum range_kind)" = extrapolated ]
    for quantity in "peak_time $peak_time" "flight_time $flight" "landing_speed $speed" "landing_angle $launch_angle"; do
      read -r name expected <<<"$quantity"
      check "$case_name: $name $(figure vacuum "$name") ± $(figure vacuum "${name}_error"), closed form $expected" \
        near "$(figure vacuum "$name")" "$expected" "$(figure vacuum "${name}_error")"
    done
    rm -f table.txt
  done <<'CASES'
verlet 10 45 0.01
compare 10 30 0.001
verlet 300 45 0.001
compare 300 20 0.01
compare 50 75 0.0005
verlet 1 45 0.001
verlet 10 60 1e-5
CASES

  # Hand-written tables whose trajectories are parabolas with few digits,
  # so that every figure is known exactly. Times are samples * 0.5 s.
  # drag-verlet: the vacuum 6t - t^2 (x = t) ends at 8 m, too high to
  # extrapolate; the drag column 4.5t - t^2 (x = 2t) ends at 2 m, above a
  # tenth of its peak but less than its last row's descent above the
  # ground, so its landing at t = 4.5 is extrapolated.
  cat > verlet.txt <<'TABLE'
         X         Y                  Xv                  Yv
         0         0                   0                   0
         1         5                   2                 3.5
         2         8                   4                   5
         3         9                   6                 4.5
         4         8                   8                   2
TABLE
  # drag-compare: the first four columns repeat the launch in rows 0 and 1.
  # The vacuum and the linear-drag Verlet columns print the same highest
  # height three times; the exact column (4.5t - t^2, x = t) and the
  # quadratic-drag Verlet one (4.5t - t^2, x = 2t) cross the ground
  # between two rows.
  cat > compare.txt <<'TABLE'
 Xb Yb Xt Yt Xv Yv Xv2 Yv2
 0 0 0 0 0 0 0 0
 0 0 0 0 2 3.5 1 1.5
 1 1.5 1 3.5 4 5 2 2
 2 2 2 5 6 4.5 3 2
 3 2 3 4.5 8 2 4 2
 4 2 4 2 10 -2.5 5 1.5
 5 1.5 5 -2.5 12 -8 6 0.5
TABLE
  flight_figures --tsv --step 0.5 verlet.txt compare.txt
  check "fixtures: status 0" [ "$status" -eq 0 ]
  # One line per trajectory: table, trajectory, then the figures named.
  fields() {
    awk -F '\t' -v names="$*" '
      NR == 1 { for (c = 1; c <= NF; c++) column[$c] = c; n = split(names, name, " "); next }
      { line = $1 " " $3; for (k = 1; k <= n; k++) line = line " " $column[name[k]]; print line }' out.txt
  }
  check "fixtures: the peaks, from a parabola through the highest row and its neighbours, or the middle of a run" \
    [ "$(fields peak_height peak_x peak_time)" = "$(cat <<'EXPECTED'
verlet.txt vacuum 9 3 1.5
verlet.txt quadratic-verlet 5.0625 4.5 1.125
compare.txt vacuum 2 3 1.5
compare.txt linear-exact 5.0625 2.25 1.125
compare.txt quadratic-verlet 5.0625 4.5 1.125
compare.txt linear-verlet 2 3 1.5
EXPECTED
)" ]
  check "fixtures: a run of three equal highest rows puts the peak time within half a row" \
    [ "$(fields peak_time_error | awk '$2 == "vacuum" && $1 == "compare.txt" || $2 == "linear-verlet" { print $3 }' | sort -u)" = 0.25 ]
  check "fixtures: the ranges, interpolated where the table holds the crossing, extrapolated or not reached" \
    [ "$(fields range range_kind flight_time | grep -v linear-verlet)" = "$(cat <<'EXPECTED'
verlet.txt vacuum - not-reached -
verlet.txt quadratic-verlet 9 extrapolated 2.25
compare.txt vacuum - not-reached -
compare.txt linear-exact 4.5 interpolated 2.25
compare.txt quadratic-verlet 9 interpolated 2.25
EXPECTED
)" ]
  # At t = 4.5 the drag column moves by (2, -4.5) m a sample of 0.5 s.
  for trajectory in quadratic-verlet; do
    check "fixtures: landing speed sqrt(97) m/s" near "$(figure "$trajectory" landing_speed | head -n 1)" 9.8488578 1e-6
    check "fixtures: landing angle atan(9/4)" near "$(figure "$trajectory" landing_angle | head -n 1)" 66.0375110 1e-6
  done
  check "fixtures: the drag column's peak lost against the vacuum, in m and %" \
    [ "$(fields peak_lost peak_lost_percent range_lost | sed -n 2p)" = "verlet.txt quadratic-verlet 3.9375 43.75 -" ]

  # Without --step, no times; the table for people names each trajectory
  # and marks the extrapolated range.
  flight_figures --tsv verlet.txt
  check "without --step: no times" [ "$(fields peak_time flight_time landing_speed | sort -u)" = "$(printf 'verlet.txt quadratic-verlet - - -\nverlet.txt vacuum - - -')" ]
  flight_figures verlet.txt compare.txt
  check "for people: a line per trajectory" [ "$(grep -c -e '^vacuum ' -e '^quadratic drag, Verlet ' -e '^linear drag, ' out.txt)" -eq 6 ]
  check "for people: the extrapolated range is marked" grep -q '^quadratic drag, Verlet .*9\.00000 extrapolated' out.txt
  check "for people: a range not reached says so" grep -q '^vacuum .*not reached' out.txt
  ;;
esac

finish
