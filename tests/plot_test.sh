#!/usr/bin/env bash
# drag-tables plot against tables the built programs write.
#   plot_test.sh errors|points|pictures DRAG_VERLET DRAG_COMPARE DRAG_TABLES
# "errors" and "points" need no gnuplot; "pictures" needs it and exits 77
# (skipped) without it.
set -uo pipefail
. "$(dirname "$0")/checks.sh"
mode=$1
verlet=$(realpath "$2") compare=$(realpath "$3") tables=$(realpath "$4")
scratch
# The English texts, whatever the locale of the test.
export LANG=C LC_ALL= LC_MESSAGES= LANGUAGE=

plot_table() { run "$tables" plot "$@"; }

# PNG width and height from the IHDR chunk: bytes 16-23, big-endian.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
is_png() { [ "$(od -An -tx1 -N8 "$1" | tr -d ' ')" = "89504e470d0a1a0a" ]; }
no_pictures() {
  ! compgen -G '*.png' >/dev/null && ! compgen -G '*.svg' >/dev/null && ! compgen -G '*.pdf' >/dev/null &&
    ! compgen -G '*.jpg' >/dev/null && [ ! -e points.txt ]
}

# expect_error MESSAGE ARGUMENT...: drag-tables plot fails, says MESSAGE and
# leaves no picture or points behind.
expect_error() {
  local message=$1
  shift
  plot_table "$@"
  check "plot $*: status 1" [ "$status" -eq 1 ]
  check "plot $*: says '$message'" grep -qF -- "$message" err.txt
  check "plot $*: writes nothing" no_pictures
  rm -f -- *.png *.svg *.pdf *.jpg points.txt
}

# Deviations read back from --data, one line per point: block, x, dy, dx.
deviations() { awk '/^#/ { block++; next } NF { print block, $0 }' "$1"; }

# start_error_only SPEED STEP DATA: every point's height deviation is the
# Verlet start error -g*step*t/2 at the reference's time t = x / (V cos 45°),
# and its horizontal deviation about 0, each to 1% of the start error at the
# landing. A Verlet point paired with the reference one step off would be
# off by the step's climb V*step*sin 45°, half the start error at the
# landing or more.
start_error_only() {
  deviations "$3" | awk -v speed="$1" -v step="$2" '
    { t = $2 / (speed * 0.7071068); expected[NR] = -9.8 * step * t / 2
      dy[NR] = $3; dx[NR] = $4; if (-expected[NR] > landing) landing = -expected[NR] }
    END {
      if (NR < 2 || landing == 0) exit 1
      for (i = 1; i <= NR; i++) {
        if (dy[i] - expected[i] > landing / 100 || expected[i] - dy[i] > landing / 100 ||
            dx[i] > landing / 100 || -dx[i] > landing / 100) {
          printf "point %d: dy %g, expected %g; dx %g\n", i, dy[i], expected[i], dx[i]
          exit 1
        }
      }
    }'
}

# Pixels per metre on each axis of an SVG picture, from its first and last
# numbered tic: "x-scale y-scale".
axis_scales() {
  awk '
    BEGIN { nx = ny = 0 }
    /translate\(/ {
      match($0, /translate\([-0-9.]+,[-0-9.]+\)/)
      split(substr($0, RSTART + 10, RLENGTH - 11), at, ",")
      axis = $0 ~ /text-anchor="end"/ ? "y" : $0 ~ /text-anchor="middle"/ ? "x" : ""
      next
    }
    axis != "" && /<text> *-?[0-9.]+<\/text>/ {
      value = $0; gsub(/[^-0-9.]/, "", value)
      if (axis == "x") { xs[nx] = value; xp[nx++] = at[1] } else { ys[ny] = value; yp[ny++] = at[2] }
    }
    { axis = "" }
    END { print (xp[nx-1] - xp[0]) / (xs[nx-1] - xs[0]), (yp[0] - yp[ny-1]) / (ys[ny-1] - ys[0]) }' "$1"
}
# The deviations an SVG picture's panels show, by their axes' names.
panels() { grep -o 'Δ[xy] = ' "$1" | cut -c1-3 | paste -sd ' '; }
ratio_near() {  # ratio_near "A B" LOW HIGH: LOW <= A/B <= HIGH
  awk -v scales="$1" -v low="$2" -v high="$3" \
    'BEGIN { split(scales, s, " "); r = s[1] / s[2]; exit !(r >= low && r <= high) }'
}

case "$mode" in
errors)
  plot_table --help
  check "--help exits 0 and shows the usage" [ "$status" -eq 0 ]
  for option in --svg --label --title --equal --error --data --marks; do
    check "--help names $option" grep -q -- "$option" out.txt
  done

  printf 'x y\n1 2\n' > other.txt
  table verlet 10 45 0.1 verlet.txt
  table compare 10 45 0.1 compare.txt
  table verlet 10 0 0.1 flat-verlet.txt        # one row: the launch point
  table compare 10 0 0.1 flat-compare.txt      # two rows, one Verlet time paired
  table verlet 10 90 0.1 vertical-verlet.txt
  table compare 10 90 0.1 vertical-compare.txt
  table verlet 10 45 0 still.txt               # a zero step: two rows of zeros
  head -n 1 verlet.txt > empty.txt
  # Tables longer than is drawn, so that these rows are not all read: the
  # last row cut off in its seventh field, without its line feed; and row 6,
  # the exact partner of row 5's Verlet point, without its last field.
  table compare 10 45 0.00005 long.txt
  head -c -30 long.txt > cut.txt
  last_row=$(($(wc -l < long.txt) - 2))
  sed '8s/ *[^ ]* *$/ /' long.txt > gap.txt

  expect_error 'no table Zapis.txt'
  expect_error 'unknown option --bogus' --bogus
  expect_error '--label needs a value' verlet.txt --label
  expect_error '--title needs a value' verlet.txt --title
  expect_error 'other.txt is not a drag-verlet or drag-compare table' other.txt
  expect_error 'other.txt is not a drag-verlet or drag-compare table' -o both.png verlet.txt other.txt
  expect_error '2 table(s) but 1 label(s)' --label a -o both.png verlet.txt compare.txt
  expect_error '2 table(s) but 3 label(s)' --label a --label b --label c -o both.png verlet.txt compare.txt
  expect_error 'several tables make one picture: name it with -o' verlet.txt compare.txt
  expect_error '--data writes the points instead of a picture' --data points.txt -o p.png verlet.txt
  expect_error '--equal is for trajectories' --error --equal verlet.txt
  expect_error '--error=z: say y, x or xy' --error=z verlet.txt
  expect_error '--marks is for trajectories' --error --marks verlet.txt
  expect_error '--svg, but x.png is named as another format' --svg -o x.png verlet.txt
  expect_error '--svg, but x.PNG is named as another format' --svg -o x.PNG verlet.txt
  # The format is the name's: one that no format has is refused, rather
  # than PNG bytes written under it.
  for name in x.jpg x.gif x noextension.; do
    expect_error "-o $name: name the picture FILE.png, FILE.svg or FILE.pdf" -o "$name" verlet.txt
  done
  expect_error 'there is no folder nowhere for nowhere/x.png' -o nowhere/x.png verlet.txt
  expect_error 'there is no folder nowhere for nowhere/points.txt' --data nowhere/points.txt verlet.txt
  expect_error "row $last_row of cut.txt has 6 numbers, not 8" --marks --data points.txt cut.txt
  expect_error 'empty.txt has no rows below its header' empty.txt
  expect_error "row $last_row of cut.txt has 6 numbers, not 8" cut.txt
  expect_error "row $last_row of cut.txt has 6 numbers, not 8" --error cut.txt
  expect_error 'row 6 of gap.txt has 7 numbers, not 8' --error gap.txt
  for flat in flat-verlet.txt flat-compare.txt; do
    expect_error "$flat is too short for --error" --error "$flat"
  done
  for upright in vertical-verlet.txt vertical-compare.txt still.txt; do
    expect_error "$upright: its reference hardly leaves x = 0" --error=x "$upright"
  done
  expect_error 'flat-compare.txt is too short for --error' --error -o e.png compare.txt verlet.txt flat-compare.txt

  # A PATH without gnuplot.
  mkdir bin
  cp verlet.txt Zapis.txt
  PATH="$work/bin" "$tables" plot >out.txt 2>err.txt
  status=$?
  check "no gnuplot: status 1" [ "$status" -eq 1 ]
  check "no gnuplot: says how to install it" grep -q 'apt-get install gnuplot-nox' err.txt
  check "no gnuplot: no picture" [ ! -e Zapis.png ]
  ;;
points)
  # Deviations against the Verlet start error, in both layouts: from tables
  # whose first fields overflow their columns (1 m/s), and at a step and
  # its half.
  for case in "verlet 1 0.001" "verlet 10 0.1" "compare 1 0.001" "compare 10 0.1" "compare 10 0.05"; do
    read -r program speed step <<<"$case"
    table "$program" "$speed" 45 "$step" table.txt
    plot_table --error --data points.txt table.txt
    check "drag-$program $speed m/s, step $step: --data exits 0" [ "$status" -eq 0 ]
    check "drag-$program $speed m/s, step $step: the deviation is the start error" \
      start_error_only "$speed" "$step" points.txt
    rm -f points.txt
  done
  table verlet 1 45 0.001 table.txt
  check "the 1 m/s drag-verlet table has fields as wide as their column" \
    grep -q '^0.000707107 0.000702206 ' table.txt

  # The rows of the examples at 10 m/s, 45°, step 0.1: a drag-verlet row
  # pairs with itself (14 rows, 14 points); a drag-compare row's Verlet
  # point pairs with the next row's exact one (16 rows, 15 points).
  table verlet 10 45 0.1 verlet.txt
  table compare 10 45 0.1 compare.txt
  plot_table --error --label 'quadratic' --label 'linear' --data points.txt verlet.txt compare.txt
  check "two tables: --data exits 0" [ "$status" -eq 0 ]
  check "two tables: a block for each, named by its label" \
    [ "$(grep '^#' points.txt | cut -d: -f1)" = "$(printf '# quadratic\n# linear')" ]
  check "drag-verlet: a point for each row" [ "$(deviations points.txt | grep -c '^1 ')" -eq 14 ]
  check "drag-compare: a point for each row but the last" [ "$(deviations points.txt | grep -c '^2 ')" -eq 15 ]
  # Row 13 of drag-verlet: x 9.19239, heights 0.911382 (vacuum) and 0.274084.
  check "drag-verlet row 13: Yv - Y at X" \
    [ "$(deviations points.txt | awk '$1 == 1 && $2 == 9.19239 { print $3 }')" = "-0.637298" ]
  # Row 15 of drag-compare holds the exact point (9.89943, 0.295464) for
  # t = 1.4, the time of row 14's Verlet point.
  check "drag-compare: the last point is at row 15's exact x" \
    [ "$(deviations points.txt | awk '$1 == 2 { x = $2 } END { print x }')" = "9.89943" ]
  rm -f points.txt

  # The marks: a peak and a landing for each trajectory, at the values
  # drag-tables figures reads off, in a block after the points, which stay
  # as they are without --marks. Four landings lie past their table's last
  # row: both of drag-verlet's, and drag-compare's vacuum and exact ones,
  # which its last row holds still above the ground.
  plot_table --data plain.txt verlet.txt compare.txt
  plot_table --marks --data points.txt verlet.txt compare.txt
  check "--marks: --data exits 0" [ "$status" -eq 0 ]
  check "--marks: the points come first, unchanged" \
    [ "$(head -n "$(wc -l < plain.txt)" points.txt)" = "$(cat plain.txt)" ]
  marks_block() { awk '/^# marks/ { on = 1; next } on' points.txt; }
  "$tables" figures --tsv verlet.txt compare.txt > figures.tsv
  expected=$(awk -F '\t' '
      $3 !~ /-true$/ && $4 == "peak_height" { y = $5 }
      $3 !~ /-true$/ && $4 == "peak_x" { printf "%.6g %.6g\n", $5, y }
      $3 !~ /-true$/ && $4 == "range" { printf "%.6g 0\n", $5 }' figures.tsv | sort)
  check "--marks: peaks and landings at the figures' values" \
    [ "$(marks_block | awk '{ printf "%.6g %.6g\n", $1, $2 }' | sort)" = "$expected" ]
  check "--marks: 6 peaks, 6 landings, 4 of them past the table" \
    [ "$(marks_block | awk '{ n[$3]++ } END { print n["peak"], n["landing"] + n["landing-past-table"], n["landing-past-table"] }')" = "6 6 4" ]
  check "--marks: the labels give the values" \
    grep -q ' landing quadratic drag, Verlet: lands at 9.4961 m$' points.txt
  rm -f points.txt plain.txt

  # A table of more rows than are drawn: thinned, from its first row to its last.
  table compare 10 45 0.00005 long.txt
  plot_table --data points.txt long.txt
  rows=$(($(wc -l < long.txt) - 1))
  drawn=$(grep -cv '^#' points.txt)
  check "long table: thinned ($drawn of $rows rows)" [ "$drawn" -lt "$((rows / 2))" ]
  check "long table: every drawn row is a row of the table" \
    [ -z "$(grep -v '^#' points.txt | grep -vxFf long.txt)" ]
  check "long table: starts at the launch point" [ "$(sed -n 2p points.txt)" = "$(sed -n 2p long.txt)" ]
  check "long table: ends on its last row" [ "$(tail -n 1 points.txt)" = "$(tail -n 1 long.txt)" ]
  rm -f points.txt
  plot_table --error --data points.txt long.txt
  check "long table, --error: ends at the last row's exact x" \
    [ "$(tail -n 1 points.txt | awk '{ print $1 }')" = "$(tail -n 1 long.txt | awk '{ print $3 }')" ]
  ;;
pictures)
  command -v gnuplot >/dev/null 2>&1 || { echo "SKIPPED: gnuplot is not installed"; exit 77; }
  table verlet 10 45 0.01 Zapis.txt
  plot_table
  check "two-trajectory table: status 0" [ "$status" -eq 0 ]
  check "two-trajectory table: PNG beside the table" is_png Zapis.png
  check "two-trajectory table: 1000x700" [ "$(png_size Zapis.png)" = "1000x700" ]
  plot_table --error
  check "--error: its own picture beside the table" is_png Zapis-error.png

  # A vertical throw: row 1's x overflows its field.
  table verlet 10 90 0.01 vertical.txt
  plot_table -o vertical.svg vertical.txt
  check "vertical throw: status 0" [ "$status" -eq 0 ]
  check "a name ending in .svg: an SVG picture without --svg" grep -q '<svg' vertical.svg
  for label in 'vacuum' 'quadratic drag, Verlet' 'x, m' 'y, m'; do
    check "vertical throw: the SVG names '$label'" grep -q "$label" vertical.svg
  done

  table compare 10 45 0.01 Zapis.txt
  plot_table --svg --marks -o marks.svg
  check "--marks: status 0" [ "$status" -eq 0 ]
  # The vacuum's from its closed form, with the programs' pi and g; the
  # drag's as drag-tables figures reads them.
  vacuum_labels=$(awk 'BEGIN { B = 45 * 3.14159 / 180; V = 10
    printf "peak %.5g m at x %.5g m|lands at %.5g m, past the table\n", (V * sin(B)) ^ 2 / 19.6, V * V * sin(B) * cos(B) / 9.8, V * V * sin(2 * B) / 9.8 }')
  drag_labels=$("$tables" figures --tsv Zapis.txt | awk -F '\t' '$3 == "quadratic-verlet" { v[$4] = $5 }
    END { printf "peak %.5g m at x %.5g m|lands at %.5g m\n", v["peak_height"], v["peak_x"], v["range"] }')
  IFS='|' read -r -a labels <<<"$vacuum_labels|$drag_labels"
  for label in "${labels[@]}"; do
    check "--marks: the SVG shows '$label'" grep -qF "$label" marks.svg
  done
  plot_table --marks -o marks.png
  check "--marks: a PNG" is_png marks.png
  plot_table -o 'four trajectories.png'
  check "four-trajectory table: a name with a blank" is_png 'four trajectories.png'
  check "four-trajectory table: 1000x700" [ "$(png_size 'four trajectories.png')" = "1000x700" ]

  # Both layouts in one picture; labels and a title that gnuplot must not
  # read as markup or as its own syntax.
  table verlet 300 45 0.001 verlet.txt
  table compare 300 45 0.001 compare.txt
  label="it's \"h\"_1 & <2>"
  plot_table --svg -o mixed.svg --label "$label" --label 'linear, h/2' \
    --title '300 m/s, 45°, step_1 $x' verlet.txt compare.txt
  check "mixed layouts: status 0" [ "$status" -eq 0 ]
  for name in "it's \"h\"_1 &amp; &lt;2>: vacuum" "it's \"h\"_1 &amp; &lt;2>: quadratic drag, Verlet" \
              'linear, h/2: vacuum' 'linear, h/2: linear drag, exact' \
              'linear, h/2: quadratic drag, Verlet' 'linear, h/2: linear drag, Verlet' \
              '300 m/s, 45°, step_1 $x'; do
    check "mixed layouts: the SVG shows '$name'" grep -qF "$name" mixed.svg
  done
  plot_table --svg -o files.svg verlet.txt compare.txt
  check "without labels: the files' names" grep -qF 'compare.txt: linear drag, exact' files.svg

  # The flight is about four times as long as it is high.
  plot_table --svg --equal -o equal.svg compare.txt
  check "--equal: the same metres per pixel on both axes" ratio_near "$(axis_scales equal.svg)" 0.99 1.01
  plot_table --svg -o unequal.svg compare.txt
  check "without --equal: the picture is filled" ratio_near "$(axis_scales unequal.svg)" 0.2 0.7

  table compare 300 45 0.01 coarse.txt
  table compare 300 45 0.005 fine.txt
  for which in y x xy; do
    plot_table --svg --error="$which" -o "error-$which.svg" coarse.txt fine.txt verlet.txt
    check "--error=$which: status 0" [ "$status" -eq 0 ]
    for name in 'coarse.txt: linear-drag Verlet − exact' 'verlet.txt: quadratic-drag Verlet − vacuum' \
                'x of the reference (the exact linear-drag solution or the vacuum parabola), m'; do
      check "--error=$which: the SVG shows '$name'" grep -qF "$name" "error-$which.svg"
    done
  done
  check "--error=y: a height panel only" [ "$(panels error-y.svg)" = "Δy" ]
  check "--error=x: a horizontal panel only" [ "$(panels error-x.svg)" = "Δx" ]
  check "--error=xy: both panels" [ "$(panels error-xy.svg)" = "Δy Δx" ]
  ;;
esac

finish
