#!/usr/bin/env bash
# A long run stopped from the terminal (Ctrl-Z) and continued (fg), in an
# interactive shell in a tmux pane, as a user at a terminal does it: the
# progress line is off the screen while the shell says the job is stopped,
# and back once the run goes on.
#   stop_test.sh DRAG_VERLET
# Exits 77 (skipped) without tmux.
set -uo pipefail
verlet=$(realpath "$1")
. "$(dirname "$0")/checks.sh"
scratch
server=drag-tables-stop-$$  # a tmux server of the test's own
trap 'tmux -L "$server" kill-server 2>/dev/null; rm -rf "$work"' EXIT

if ! command -v tmux >/dev/null; then
  echo "SKIPPED: no tmux to make a terminal with"
  exit 77
fi

# Into a device, so that the long table takes no room.
ln -s /dev/null Zapis.txt
tmux -L "$server" new-session -d -x 100 -y 30 -c "$work" \
  "env -i PATH=/usr/bin:/bin TERM=xterm LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
screen() { tmux -L "$server" capture-pane -p; }
# Waits up to 20 s for the screen to show (or, with !, to stop showing) a text.
wait_for() {
  local absent=
  [ "$1" = ! ] && absent=1 && shift
  for _ in $(seq 200); do
    if screen | grep -q -- "$1"; then [ -z "$absent" ] && return 0; else [ -n "$absent" ] && return 0; fi
    sleep 0.1
  done
  return 1
}
line='Записано строк'

tmux -L "$server" send-keys -l -- "$verlet" && tmux -L "$server" send-keys Enter
# A step of 1e-8: 144 million rows, some seconds of progress line.
check "the prompts" wait_for 'Vo='
tmux -L "$server" send-keys -l -- "10 45 1e-8" && tmux -L "$server" send-keys Enter
check "the progress line comes" wait_for "$line"
tmux -L "$server" send-keys C-z
check "the shell says the job stopped" wait_for 'Stopped'
check "the progress line is off the screen" wait_for ! "$line"
shell=$(tmux -L "$server" list-panes -F '#{pane_pid}')
program=$(pgrep -P "$shell" -x drag-verlet)
check "the program is stopped" grep -q 'State:.*T' "/proc/$program/status"
tmux -L "$server" send-keys -l -- "fg" && tmux -L "$server" send-keys Enter
check "the progress line is back as the run goes on" wait_for "$line"
tmux -L "$server" send-keys C-c
check "the run ends at Ctrl-C, its line with it" wait_for ! "$line"
check "the shell's prompt again" wait_for '^\$ *$'
if [ "$failures" -gt 0 ]; then
  echo "The screen:"
  screen
fi

finish
