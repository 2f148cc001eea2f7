#!/usr/bin/env bash
# The Windows programs run as a user runs them, under Wine, with the
# expectations of Windows: every line of the table, the prompts and the
# messages ends in CR LF, and otherwise the bytes are those of the Linux
# build (the files beside this script, made by make_fixtures.sh).
#   programs_test.sh tables|failures|disk-full|interrupt|console|held-open WINE_RUN WINE_PREFIX \
#     DRAG_VERLET DRAG_COMPARE HOLD_OPEN
# "disk-full" needs to mount a small tmpfs (root) and "console" the command
# script (util-linux); each exits 77 (skipped) where it cannot.
#
# Left out, as Wine cannot show them: a working directory removed under the
# running program (Wine keeps the directory's handle and reports nothing
# amiss), and the full exit status of an interruption: a Windows program's
# exit code reaches a Linux parent as its low 8 bits, so STATUS_CONTROL_C_EXIT
# (0xC000013A) is seen as 58 (0x3A).
set -uo pipefail
export LC_ALL=C
mode=$1
wine_run=$(realpath "$2") prefix=$(realpath -m "$3")
verlet=$(realpath "$4") compare=$(realpath "$5") hold_open=$(realpath "$6")
fixtures=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mounted=
trap '[ -z "$mounted" ] || umount "$mounted"; rm -rf "$work"' EXIT
. "$(dirname "$0")/../checks.sh"

# A fresh working directory, with an earlier table in it unless told "empty".
fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  [ "${1-}" = empty ] || printf 'an earlier table\r\n' >"$work/run/Zapis.txt"
}

# launch PROGRAM INPUT: runs drag-PROGRAM in the working directory with INPUT
# on standard input; keeps its status, standard output and standard error.
launch() {
  local program=$verlet
  [ "$1" = compare ] && program=$compare
  (cd "$work/run" && printf '%s' "$2" | "$wine_run" "$prefix" "$program" >"$work/out" 2>"$work/err")
  status=$?
}

listing() { (cd "$work/run" && ls -A | tr '\n' ' '); }
kept_earlier_table() {
  [ "$(listing)" = "Zapis.txt " ] && printf 'an earlier table\r\n' | cmp -s - "$work/run/Zapis.txt"
}
same() { cmp -s "$1" "$2"; }
temporary_present() { compgen -G "$work/run/Zapis.txt.*" >/dev/null; }

# The prompts shown before the read of the number COUNT failed.
prompts_through() {
  local prompts rest=
  prompts=$(cat "$fixtures/prompts.txt")
  for ((i = 0; i < $1; ++i)); do
    rest+=${prompts%%=*}=
    prompts=${prompts#*=}
  done
  printf '%s' "$rest"
}

# on_console PROGRAM INPUT: runs drag-PROGRAM in the working directory on a
# pseudo-terminal, through script, and types INPUT and Enter (a CR, as a
# terminal sends it) once the first prompt is shown; keeps its status and
# what the terminal showed, without line ends and the terminal's control
# sequences.
on_console() {
  local program=$verlet
  [ "$1" = compare ] && program=$compare
  rm -f "$work/typed" "$work/screen"
  mkfifo "$work/typed"
  (cd "$work/run" && LC_ALL=C.UTF-8 exec script -qec "$(printf '%q ' "$wine_run" "$prefix" "$program")" \
    /dev/null <"$work/typed" >"$work/screen") &
  local pid=$!
  exec {typing}>"$work/typed"
  for ((tries = 0; tries < 300; ++tries)); do
    shown | grep -q 'Vo=' && break
    sleep 0.1
  done
  printf '%s\r' "$2" >&"$typing"
  wait "$pid"
  status=$?
  exec {typing}>&-
  shown >"$work/shown"
}

# What the terminal shows, without its control sequences (Wine's console
# hides and shows the cursor around each character it draws) and line ends.
shown() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/screen" 2>/dev/null | tr -d '\r\n'; }

# A code page 1251 file as UTF-8 without its line ends.
utf8_line() { iconv -f CP1251 -t UTF-8 "$1" | tr -d '\r\n'; }

no_break_space_hint='неразрывный пробел не принят: числа разделяются обычным пробелом, а цифры одного числа пишутся слитно'


case $mode in
tables)
  # The example launch, typed one number a line, on one line, with the
  # CR LF that a file written on Windows has, and in a file that Notepad
  # saved as UTF-8, its byte order mark first, gives the Linux build's
  # table with CR LF line ends.
  for program in verlet compare; do
    for input in $'10\n45\n0.1\n' '10 45 0.1' $'10\r\n45\r\n0.1\r\n' $'\xEF\xBB\xBF10\r\n45\r\n0.1\r\n'; do
      shown=${input//$'\r'/\\r}
      shown=${shown//$'\n'/\\n}
      fresh
      launch "$program" "$input"
      check "$program '$shown': status 0" [ "$status" -eq 0 ]
      check "$program '$shown': the prompts, each after a CR LF" same "$work/out" "$fixtures/prompts.txt"
      check "$program '$shown': nothing on standard error" [ ! -s "$work/err" ]
      check "$program '$shown': the table" same "$work/run/Zapis.txt" "$fixtures/$program-10-45-0.1.txt"
      check "$program '$shown': no other file" [ "$(listing)" = "Zapis.txt " ]
    done
  done
  ;;

failures)
  # The speed cannot be read: the message with a CR LF, status 1, the
  # earlier table kept.
  fresh
  launch verlet $'abc\n'
  check "unreadable speed: status 1" [ "$status" -eq 1 ]
  check "unreadable speed: the message" same "$work/err" "$fixtures/unreadable-speed.txt"
  check "unreadable speed: only the first prompt" [ "$(cat "$work/out")" = "$(prompts_through 1)" ]
  check "unreadable speed: the earlier table kept" kept_earlier_table

  # A no-break space between the numbers, as a file saved in code page
  # 1251 holds it: named in the message.
  fresh
  launch verlet $'10\xA045 0.1\r\n'
  check "no-break space: status 1" [ "$status" -eq 1 ]
  check "no-break space: the message, with what is wrong" \
    [ "$(utf8_line "$work/err")" = "$(utf8_line "$fixtures/unreadable-speed.txt"); $no_break_space_hint" ]
  check "no-break space: the earlier table kept" kept_earlier_table

  # drag-compare refuses a zero step before it creates any file.
  fresh
  launch compare $'10 45 0\n'
  check "zero step: status 1" [ "$status" -eq 1 ]
  check "zero step: the message" same "$work/err" "$fixtures/zero-step.txt"
  check "zero step: the prompts" same "$work/out" "$fixtures/prompts.txt"
  check "zero step: the earlier table kept" kept_earlier_table

  # Where there was no table, a failed run leaves no file.
  fresh empty
  launch compare $'10 45 0\n'
  check "zero step, no earlier table: status 1" [ "$status" -eq 1 ]
  check "zero step, no earlier table: no file" [ -z "$(listing)" ]
  ;;

disk-full)
  # On a disk of 1 MB.
  mkdir "$work/run"
  if ! mount -t tmpfs -o size=1m tmpfs "$work/run" 2>"$work/mount-error"; then
    echo "SKIPPED: cannot mount a small tmpfs here: $(cat "$work/mount-error")"
    exit 77
  fi
  mounted=$work/run
  printf 'an earlier table\r\n' >"$work/run/Zapis.txt"

  # drag-compare's table of 2.3 MB, refused before its first row: the room
  # on the disk as Windows tells it.
  launch compare $'10 45 1e-4\n'
  check "table too large: status 1" [ "$status" -eq 1 ]
  check "table too large: the message" same "$work/err" "$fixtures/table-too-large.txt"
  check "table too large: the earlier table kept" kept_earlier_table

  # drag-verlet's table of 8.9 MB, whose size is not known in advance, is
  # refused by a lower bound of it.
  launch verlet $'10 45 1e-5\n'
  check "at least too large: status 1" [ "$status" -eq 1 ]
  check "at least too large: the message" \
    [ "$(utf8_line "$work/err")" = "Ошибка: таблица займёт не меньше 8.5 МБ, а на диске свободно 0.9 МБ. Задайте шаг побольше" ]
  check "at least too large: the earlier table kept" kept_earlier_table

  # One of 16,600 rows, 1.046 MB with its CR LF line ends, a little more
  # than the disk's 1.045 MB while its lower bound is a little less, fails
  # part-way, after its first blocks have been written.
  launch verlet $'10 45 8.66e-5\n'
  check "disk full: status 1" [ "$status" -eq 1 ]
  check "disk full: the message" same "$work/err" "$fixtures/disk-full.txt"
  check "disk full: the earlier table kept, no temporary file" kept_earlier_table
  ;;

interrupt)
  # Ctrl-C while the table is being written: Wine turns the SIGINT that the
  # process gets into the console's Ctrl-C event, as the console would. A
  # table of 2.3 GB at step 1e-7, so that the run is still writing when the
  # signal comes.
  fresh
  (cd "$work/run" && exec "$wine_run" "$prefix" "$compare" <<<'10 45 1e-7' >"$work/out" 2>"$work/err") &
  pid=$!
  for ((tries = 0; tries < 1000; ++tries)); do
    temporary_present && break
    sleep 0.02
  done
  check "interrupted: the temporary file was there to remove" temporary_present
  kill -INT "$pid"
  wait "$pid"
  status=$?
  check "interrupted: status of STATUS_CONTROL_C_EXIT, 58 (got $status)" [ "$status" -eq 58 ]
  check "interrupted: the earlier table kept, no temporary file" kept_earlier_table
  ;;
held-open)
  # Another program holds the earlier table open, so that it cannot be
  # replaced: sharing reading alone (as Excel or an editor showing it does),
  # or sharing reading, writing and deletion, which still keeps the file
  # from being replaced while it is open. Either is found before the first
  # row of drag-compare's 2.3 GB table at step 1e-7, rather than after the
  # whole run.
  for sharing in read all; do
    fresh
    rm -f "$work/holding"
    mkfifo "$work/holding"
    (cd "$work/run" && exec "$wine_run" "$prefix" "$hold_open" Zapis.txt "$sharing" <"$work/holding" >"$work/held") &
    holder=$!
    exec {holding}>"$work/holding"
    for ((tries = 0; tries < 300; ++tries)); do
      grep -q held "$work/held" 2>/dev/null && break
      sleep 0.1
    done
    check "held open, sharing $sharing: the other program holds the table" grep -q held "$work/held"
    launch compare $'10 45 1e-7\n'
    check "held open, sharing $sharing: status 1" [ "$status" -eq 1 ]
    check "held open, sharing $sharing: the message" \
      [ "$(utf8_line "$work/err")" = "Ошибка: не удалось создать файл таблицы Zapis.txt: файл открыт в другой программе" ]
    check "held open, sharing $sharing: the earlier table kept, no temporary file" kept_earlier_table
    exec {holding}>&-
    wait "$holder"

    # Once it lets go, the table is written.
    launch verlet $'10 45 0.1\n'
    check "let go of, sharing $sharing: status 0" [ "$status" -eq 0 ]
    check "let go of, sharing $sharing: the table" same "$work/run/Zapis.txt" "$fixtures/verlet-10-45-0.1.txt"
  done
  ;;

console)
  # On a terminal, Wine gives the programs a console, and GetConsoleMode
  # succeeds: they write UTF-16 through WriteConsoleW, which Wine shows in
  # the terminal's encoding, here UTF-8. Code page 1251 bytes written as
  # they are would be shown in the console's own code page instead.
  if ! command -v script >/dev/null; then
    echo "SKIPPED: no command script (util-linux) to make a terminal with"
    exit 77
  fi
  prompts=$(utf8_line "$fixtures/prompts.txt")
  fresh
  on_console verlet '10 45 0.1'
  check "console: status 0" [ "$status" -eq 0 ]
  # The three numbers typed at the first prompt, echoed by the console.
  check "console: the prompts in UTF-8" [ "$(cat "$work/shown")" = "${prompts/Vo=/Vo=10 45 0.1}" ]
  check "console: the table" same "$work/run/Zapis.txt" "$fixtures/verlet-10-45-0.1.txt"

  fresh
  on_console compare 'abc'
  check "console, unreadable speed: status 1" [ "$status" -eq 1 ]
  check "console, unreadable speed: the prompt and the message in UTF-8" \
    [ "$(cat "$work/shown")" = "${prompts%%Vo=*}Vo=abc$(utf8_line "$fixtures/unreadable-speed.txt")" ]
  check "console, unreadable speed: the earlier table kept" kept_earlier_table

  # A no-break space typed at the console, which the console hands over
  # as UTF-16 whatever its code page.
  fresh
  on_console verlet $'10\xC2\xA045 0.1'
  check "console, no-break space: status 1" [ "$status" -eq 1 ]
  check "console, no-break space: named in the message" \
    [ "$(cat "$work/shown")" = "${prompts%%Vo=*}Vo=10"$'\xC2\xA0'"45 0.1$(utf8_line "$fixtures/unreadable-speed.txt"); $no_break_space_hint" ]
  ;;
esac

finish
