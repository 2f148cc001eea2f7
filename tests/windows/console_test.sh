#!/usr/bin/env bash
# The Windows programs at a console, under Wine, as the user sees them. Wine
# makes a console of the terminal a program starts in, here a tmux pane of
# the test's own, and what the pane shows is what is checked.
#   console_test.sh progress|narrow|narrowed|alone WINE_RUN WINE_PREFIX DRAG_VERLET DRAG_COMPARE \
#     DRAG_VERLET_ALONE NARROW_CONSOLE
# DRAG_VERLET_ALONE is drag-verlet built with a stand-in for the count of
# the console's processes, without the exception made for Wine: started in
# a pane, it is alone in its console, as drag-verlet is when started by a
# double-click on Windows. NARROW_CONSOLE makes the console it
# shares with a program narrower while it runs (narrow_console.cpp).
# Exits 77 (skipped) without tmux.
#
#   progress  numbers typed on one line: the progress line of a long run
#             goes below the last prompt, and Ctrl-C typed at the console
#             takes it off the screen before the program ends
#   narrow    on a console 40 columns wide, drag-compare's progress line
#             fits on one row, and each update takes the place of the one
#             before; the numbers come from a pipe, as keys typed at a
#             console that narrow do not reach the program under Wine
#   narrowed  a console made narrower under a long run, as a user narrows
#             its window: the next update fits the console's new width,
#             and nothing of the longer line before it stays in the
#             console's buffer (read back by NARROW_CONSOLE: Wine keeps
#             on the terminal what lies beyond the new width)
#   alone     alone in its console, the program says where the table went,
#             or shows its refusal, and waits for Enter; from a command
#             prompt or a pipe nothing changes
set -uo pipefail
export LC_ALL=C.UTF-8
mode=$1
wine_run=$(realpath "$2") prefix=$(realpath -m "$3")
verlet=$(realpath "$4") compare=$(realpath "$5") alone=$(realpath "$6") narrow_console=$(realpath "$7")
fixtures=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=drag-tables-console-$$  # a tmux server of the test's own
trap 'tmux -L "$server" kill-server 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/../checks.sh"

if ! command -v tmux >/dev/null; then
  echo "SKIPPED: no tmux to make a terminal with"
  exit 77
fi

# start COMMAND...: runs COMMAND in a fresh pane, $columns wide, in an
# empty working directory, $run; when it has ended, the pane shows
# "status=N" below it. With $input set, COMMAND reads that line from a
# file rather than from the console.
columns=200 input= run=$work/run
start() {
  tmux -L "$server" kill-server 2>/dev/null
  rm -rf "$run"
  mkdir "$run"
  local command
  command=$(printf '%q ' "$@")
  if [ -n "$input" ]; then
    printf '%s\n' "$input" >"$work/input"
    command+="<$(printf '%q' "$work/input")"
  fi
  tmux -L "$server" new-session -d -x "$columns" -y 50 -c "$run" \
    "$command; echo status=\$?; sleep 600"
}

# The pane's lines as they stand, without the blank ones at its end.
screen() {
  tmux -L "$server" capture-pane -p |
    awk '{ line[NR] = $0 } END { n = NR; while (n > 0 && line[n] == "") --n; for (i = 1; i <= n; ++i) print line[i] }'
}

# wait_for TEXT: until the pane shows TEXT, for 30 seconds at the most.
wait_for() {
  for ((tries = 0; tries < 300; ++tries)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Whether the pane shows TEXT now.
shows() { screen | grep -qF -- "$1"; }
not_shown() { ! shows "$1"; }

# type_line TEXT: types TEXT and Enter at the console.
type_line() { tmux -L "$server" send-keys -l -- "$1" && tmux -L "$server" send-keys Enter; }

utf8() { iconv -f CP1251 -t UTF-8 "$1" | tr -d '\r'; }
# A path as Wine gives it to Windows programs.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
step_prompt=$(utf8 "$fixtures/prompts.txt" | tail -n 1)
progress='Записано строк:'
written=${progress%% *}  # how the line starts in 40 columns or more

case $mode in
progress)
  # Typed on one line, the step has no Enter after its prompt: the
  # progress line goes below it, and the prompt stays whole. Step 1e-8: a
  # run far from done when the test is.
  start "$wine_run" "$prefix" "$verlet"
  wait_for 'Vo=' || echo "no first prompt: $(screen)"
  type_line '10 45 1e-8'
  check "progress: the line comes" wait_for "$progress"
  screen >"$work/shown"
  check "progress: the last prompt whole, on its own line" \
    [ "$(grep -F -x -c -- "$step_prompt" "$work/shown")" -eq 1 ]
  below=$(grep -F -A1 -x -- "$step_prompt" "$work/shown" | tail -n 1)
  check "progress: the line right below the last prompt" [ "${below%%[0-9]*}" = "$progress " ]

  # Ctrl-C: the console's handler, on a thread of its own, erases the line,
  # then the temporary file goes and the program ends as interrupted.
  tmux -L "$server" send-keys C-c
  check "interrupted: the program ends" wait_for 'status='
  screen >"$work/shown"
  check "interrupted: status of STATUS_CONTROL_C_EXIT, 58" grep -q -x 'status=58' "$work/shown"
  check "interrupted: no progress left on the screen" not_shown "$progress"
  check "interrupted: the prompts still there" grep -q -F -x -- "$step_prompt" "$work/shown"
  check "interrupted: no file left" [ -z "$(ls -A "$run")" ]
  ;;

narrow)
  # 40 columns: the line of drag-compare, 64 characters wide at its
  # longest, shortened to fit in 39, the last column left free. A line
  # that wrapped would leave its first row behind at every update. Step
  # 1e-8: a run far from done when the test is.
  columns=40 input='10 45 1e-8'
  start "$wine_run" "$prefix" "$compare"
  check "narrow: the line comes" wait_for "$written"
  for sample in 1 2 3 4; do
    sleep 0.6
    screen >"$work/shown"
    check "narrow, sample $sample: one row of progress" [ "$(grep -c "$written" "$work/shown")" -eq 1 ]
    row=$(grep "$written" "$work/shown")
    check "narrow, sample $sample: within 39 columns ($row)" [ "${#row}" -le 39 ]
    # The last prompt's end, on the last of the rows it takes.
    check "narrow, sample $sample: right below the last prompt" \
      [ "$(grep -A1 -F -- '): шаг=' "$work/shown" | tail -n 1)" = "$row" ]
  done
  tmux -L "$server" send-keys C-c
  check "narrow, interrupted: the program ends" wait_for 'status='
  check "narrow, interrupted: no progress left on the screen" not_shown "$written"
  ;;

narrowed)
  # 100 columns, where the whole line fits, then 40, made so by a program
  # in the same console, started beside drag-compare by the command
  # prompt. What the buffer holds is read back: the last row with the
  # progress, alone below the prompts.
  input='10 45 1e-8'
  start "$wine_run" "$prefix" cmd /c "start /b $(windows_path "$narrow_console") 3000 40 1500 rows.txt & $(windows_path "$compare")"
  for ((tries = 0; tries < 150; ++tries)); do
    [ -f "$run/rows.txt" ] && break
    sleep 0.1
  done
  tmux -L "$server" send-keys C-c
  check "narrowed: the console's rows read back" [ -f "$run/rows.txt" ]
  sed -n '/^before$/,/^after$/p' "$run/rows.txt" | grep -F "$written" >"$work/before"
  sed -n '/^after$/,$p' "$run/rows.txt" >"$work/after"
  check "narrowed: the whole line before, wider than 40 columns" \
    [ "$(wc -l <"$work/before")" -eq 1 -a "$(wc -m <"$work/before")" -gt 41 ]
  check "narrowed: one row of progress after" [ "$(grep -c -F "$written" "$work/after")" -eq 1 ]
  row=$(grep -F "$written" "$work/after")
  check "narrowed: within 39 columns ($row)" [ "${#row}" -le 39 ]
  # The last prompt's row cut at the new width, or rewrapped.
  above=$(tail -n 2 "$work/after" | head -n 1)
  check "narrowed: the last row, right below the last prompt" \
    [ "$(tail -n 1 "$work/after")" = "$row" -a -n "$above" -a -z "${step_prompt##*"$above"*}" ]
  ;;

alone)
  # The numbers and more on their line: the table, one line that says
  # where it is, and a wait for Enter that the rest of the line does not
  # end. The folder's name has letters of no code page of Europe's but
  # Unicode: shown in any other, it would name another folder.
  run="$work/Ωmega Ünï"
  start "$wine_run" "$prefix" "$alone"
  wait_for 'Vo=' || echo "no first prompt: $(screen)"
  type_line '10 45 0.1 and more'
  folder='Z:'${run//\//\\}
  check "alone: where the table went, the folder as it is named" \
    wait_for "Таблица записана в файл Zapis.txt в папке $folder"
  check "alone: the table" cmp -s "$run/Zapis.txt" "$fixtures/verlet-10-45-0.1.txt"
  check "alone: asks for Enter, below the prompts" \
    [ "$(screen | tail -n 1)" = "Нажмите Enter, чтобы закрыть окно" ]
  sleep 1
  check "alone: still waiting after the rest of the typed line" not_shown 'status='
  type_line ''
  check "alone: Enter ends it, status 0" wait_for 'status=0'

  # A refusal stays on the screen until Enter.
  run=$work/run
  start "$wine_run" "$prefix" "$alone"
  wait_for 'Vo=' || echo "no first prompt: $(screen)"
  type_line 'abc'
  check "alone, refused: asks for Enter" wait_for "Нажмите Enter, чтобы закрыть окно"
  screen >"$work/shown"
  check "alone, refused: the message above it" \
    [ "$(tail -n 2 "$work/shown" | head -n 1)" = "$(utf8 "$fixtures/unreadable-speed.txt")" ]
  check "alone, refused: waiting" not_shown 'status='
  type_line ''
  check "alone, refused: Enter ends it, status 1" wait_for 'status=1'

  # From a command prompt, which shares the console, nothing changes.
  start "$wine_run" "$prefix" cmd /c "Z:${alone//\//\\}"
  wait_for 'Vo=' || echo "no first prompt: $(screen)"
  type_line '10 45 0.1'
  check "from a command prompt: ends at once, status 0" wait_for 'status=0'
  check "from a command prompt: no more words" not_shown 'Zapis.txt'

  # Nor from a pipe.
  rm -f "$run/Zapis.txt"
  (cd "$run" && printf '10 45 0.1\n' | "$wine_run" "$prefix" "$alone" >"$work/out" 2>"$work/err")
  status=$?
  check "from a pipe: status 0" [ "$status" -eq 0 ]
  check "from a pipe: the prompts and nothing more" cmp -s "$work/out" "$fixtures/prompts.txt"
  check "from a pipe: nothing on standard error" [ ! -s "$work/err" ]
  ;;
esac

finish
