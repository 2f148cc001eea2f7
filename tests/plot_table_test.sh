#!/usr/bin/env bash
# tools/plot-table against tables the built programs write.
#   plot_table_test.sh errors|pictures DRAG_VERLET DRAG_COMPARE PLOT_TABLE
# "pictures" needs gnuplot and exits 77 (skipped) without it.
set -uo pipefail
mode=$1
verlet=$(realpath "$2") compare=$(realpath "$3") plot=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
passed=0

check() {  # check DESCRIPTION CONDITION...
  local description=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $description"
    failures=$((failures + 1))
  fi
}

# Runs plot-table, keeping its status, output and error text.
plot_table() {
  "$plot" "$@" >out.txt 2>err.txt
  status=$?
}

# PNG width and height from the IHDR chunk: bytes 16-23, big-endian.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
is_png() { [ "$(od -An -tx1 -N8 "$1" | tr -d ' ')" = "89504e470d0a1a0a" ]; }

case "$mode" in
errors)
  plot_table --help
  check "--help exits 0 and shows the usage" [ "$status" -eq 0 ]
  check "--help names the options" grep -q -- '--svg' out.txt

  plot_table
  check "no table: status 1" [ "$status" -eq 1 ]
  check "no table: says so" grep -q 'no table Zapis.txt' err.txt

  printf 'x y\n1 2\n' > other.txt
  plot_table other.txt
  check "neither layout: status 1" [ "$status" -eq 1 ]
  check "neither layout: says so" grep -q 'is not a drag-verlet or drag-compare table' err.txt
  check "neither layout: no picture" [ ! -e other.png ]

  plot_table --bogus
  check "unknown option: status 1" [ "$status" -eq 1 ]

  # A PATH with everything the script uses but gnuplot.
  mkdir bin
  for tool in bash head tr sed wc basename cat; do ln -s "$(command -v "$tool")" bin/"$tool"; done
  printf '10 45 0.1\n' | "$verlet" >/dev/null
  PATH="$work/bin" "$plot" >out.txt 2>err.txt
  status=$?
  check "no gnuplot: status 1" [ "$status" -eq 1 ]
  check "no gnuplot: says how to install it" grep -q 'apt-get install gnuplot-nox' err.txt
  ;;
pictures)
  command -v gnuplot >/dev/null 2>&1 || { echo "SKIPPED: gnuplot is not installed"; exit 77; }
  printf '10 45 0.01\n' | "$verlet" >/dev/null
  plot_table
  check "two-trajectory table: status 0" [ "$status" -eq 0 ]
  check "two-trajectory table: PNG beside the table" is_png Zapis.png
  check "two-trajectory table: 1000x700" [ "$(png_size Zapis.png)" = "1000x700" ]

  # A vertical throw: row 1's x overflows its field and shifts the row.
  printf '10 90 0.01\n' | "$compare" >/dev/null
  mv Zapis.txt vertical.txt
  plot_table --svg -o vertical.svg vertical.txt
  check "four-trajectory SVG: status 0" [ "$status" -eq 0 ]
  for label in 'vacuum' 'linear drag, exact' 'quadratic drag, Verlet' 'linear drag, Verlet' 'x, m' 'y, m'; do
    check "four-trajectory SVG names '$label'" grep -q "$label" vertical.svg
  done

  printf '10 45 0.01\n' | "$compare" >/dev/null
  plot_table -o 'four trajectories.png'
  check "four-trajectory table: a name with a blank" is_png 'four trajectories.png'
  check "four-trajectory table: 1000x700" [ "$(png_size 'four trajectories.png')" = "1000x700" ]
  ;;
esac

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
