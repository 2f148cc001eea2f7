#!/usr/bin/env bash
# drag-tables.exe under Wine, with the expectations of Windows: the
# programs' tables (their bytes those of the Linux build, each line ending in
# CR LF, the files beside this script), the figures of such a table as the
# Linux build reads them, from the file and through a pipe (skipped without
# a Linux build), the texts in
# Russian where asked for, and the message for a gnuplot it cannot find.
#   companion_test.sh WINE_RUN WINE_PREFIX DRAG_TABLES_EXE [LINUX_DRAG_TABLES]
set -uo pipefail
export LC_ALL=C
wine_run=$(realpath "$1") prefix=$(realpath -m "$2") tables=$(realpath "$3")
linux=${4:+$(realpath -m "$4")}
fixtures=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../checks.sh"
cd "$work" || exit 1

companion() {
  "$wine_run" "$prefix" "$tables" "$@" >out.txt 2>err.txt
  status=$?
}

companion verlet 10 45 0.1
check "verlet: status 0" [ "$status" -eq 0 ]
check "verlet: drag-verlet's table, CR LF" cmp -s Zapis.txt "$fixtures/verlet-10-45-0.1.txt"
companion compare -o lesson.txt 10 45 0.1
check "compare: drag-compare's table, CR LF" cmp -s lesson.txt "$fixtures/compare-10-45-0.1.txt"
companion compare 10 45 0
check "a zero step: status 1" [ "$status" -eq 1 ]
check "a zero step: the programs' refusal, in English, as the companion says it" \
  grep -q '^drag-tables: the step is zero, and the table would never end' err.txt
companion --lang ru compare 10 45 0
check "--lang ru: the programs' refusal in code page 1251, CR LF" \
  cmp -s err.txt <(printf 'drag-tables: шаг равен нулю, и таблица никогда не закончится. Задайте шаг больше нуля\r\n' |
    iconv -f UTF-8 -t CP1251)
companion compare 10 45 0.1 0
check "a zero step after another: refused before the first table" \
  [ "$status" -eq 1 -a ! -e Zapis-0.1.txt ]
# Windows finds the missing folder as the file is made, and says it itself.
companion verlet -o 'none\' 10 45 0.1
check "a name ending in \\ where there is no such folder: that reason" \
  grep -q "cannot create the table's file none\\\\: no such directory" err.txt
companion --version
check "--version" grep -q '^drag-tables [0-9]' out.txt
companion plot -o picture.png
check "no gnuplot under Wine: status 1" [ "$status" -eq 1 ]
check "no gnuplot: says where to get it" grep -q 'www.gnuplot.info' err.txt
check "no gnuplot: no picture" [ ! -e picture.png ]

if [ -n "$linux" ] && [ -x "$linux" ]; then
  companion figures --tsv Zapis.txt
  check "figures: status 0" [ "$status" -eq 0 ]
  tr -d '\r' < out.txt > windows.tsv
  cp Zapis.txt linux-table.txt
  "$linux" figures --tsv linux-table.txt | sed 's/^linux-table.txt/Zapis.txt/' > linux.tsv
  check "figures: the Linux build's, every digit" cmp -s windows.tsv linux.tsv
  # A table on a pipe: copied into a temporary file Windows deletes, read as
  # the file is.
  "$wine_run" "$prefix" "$tables" figures --tsv - <Zapis.txt >out.txt 2>err.txt
  check "figures of standard input: status 0" [ $? -eq 0 ]
  cat Zapis.txt | "$wine_run" "$prefix" "$tables" figures --tsv - >out.txt 2>err.txt
  check "figures of a pipe: status 0" [ $? -eq 0 ]
  tr -d '\r' < out.txt | sed 's/^-\t/Zapis.txt\t/' > piped.tsv
  check "figures of a pipe: the file's" cmp -s piped.tsv linux.tsv
  check "figures of a pipe: no copy left in the temporary folder" \
    [ -z "$(find "$prefix/drive_c" -name 'drag-tables-*.tmp' 2>/dev/null)" ]
else
  echo "SKIPPED (figures): no Linux build of drag-tables to compare with"
fi
finish
