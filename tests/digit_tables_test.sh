#!/usr/bin/env bash
# The number format's tables of powers of ten are what their generator
# writes, byte for byte: a table edited by hand, or a generator changed
# without its table, fails here.
# usage: digit_tables_test.sh SOURCE_DIR
source "$(dirname "$0")/checks.sh"
source_dir=$1
command -v python3 >/dev/null || { echo "no python3 to run tools/digit-tables with"; exit 77; }
for table in powers-of-ten decimal-thresholds; do
  file=$source_dir/shared/table/${table//-/_}.inc
  check "$table: the generator's output is $file" \
    cmp -s <(python3 "$source_dir/tools/digit-tables" "$table") "$file"
done
finish
