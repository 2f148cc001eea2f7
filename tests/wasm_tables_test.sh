#!/usr/bin/env bash
# drag-table.js's tables against the Linux programs' Zapis.txt, byte for
# byte, on the launches of the examples and their edges, and its refusals:
#   wasm_tables_test.sh NODE DRAG_TABLE_JS LINUX_DRAG_VERLET LINUX_DRAG_COMPARE
# Skipped (status 77) without the Linux programs.
set -euo pipefail
node=$1 table_js=$(realpath "$2") verlet=$(realpath -m "$3") compare=$(realpath -m "$4")
for program in "$verlet" "$compare"; do
  if [ ! -x "$program" ]; then
    echo "SKIPPED: no Linux program $program to compare with"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 passed=0

# Each launch, with the reason it is here.
launches=(
  "10 45 0.1"       # the examples of both programs
  "10 90 0.1"       # vertical: the x columns from the launch cosine's last bits
  "10 0 0.1"        # flat: one row, two rows
  "10 135 0.1"      # past 90 degrees: a negative zero
  "10 45 1e-4"      # longer tables, many pieces
  "300 30 1e-3"     # faster
  "2e5 45 0.3"      # the closed form's exponential past -1
  "0.335631 90 7.51967e-07"  # tiny heights: the exponential's last bit shows
  "1e-3 60 1e-5"    # subnormal-scale values in the exponent form
)
for launch in "${launches[@]}"; do
  for program in verlet compare; do
    linux=$([ $program = verlet ] && echo "$verlet" || echo "$compare")
    mkdir -p "$work/linux"
    (cd "$work/linux" && rm -f Zapis.txt && printf '%s\n' "$launch" | "$linux" >/dev/null 2>&1)
    # shellcheck disable=SC2086
    "$node" "$table_js" $program $launch >"$work/wasm.txt"
    if cmp -s "$work/linux/Zapis.txt" "$work/wasm.txt"; then
      passed=$((passed + 1))
    else
      echo "FAILED: drag-$program $launch: drag-table.js's table differs from the Linux program's"
      cmp "$work/linux/Zapis.txt" "$work/wasm.txt" | head -1 || true
      failures=$((failures + 1))
    fi
  done
done

# Refused before the first byte, with a reason and status 1; a wrong
# command line, status 2.
expect_status() {
  local expected=$1 why=$2
  shift 2
  local status=0
  "$node" "$table_js" "$@" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -eq "$expected" ] && [ ! -s "$work/out" ] && [ -s "$work/err" ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $why: status $status, $(wc -c <"$work/out") bytes out, error '$(cat "$work/err")'"
    failures=$((failures + 1))
  fi
}
expect_status 1 "drag-compare with a zero step never ends" compare 10 45 0
expect_status 1 "a speed that is not a number" verlet abc 45 0.1
expect_status 1 "a decimal comma" compare 10 45 0,1
expect_status 2 "no such program" study 10 45 0.1
expect_status 2 "three numbers are needed" verlet 10 45

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
