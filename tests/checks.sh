# The checks of the shell test scripts, sourced by each: check counts what
# holds and names what does not; finish prints the closing line and gives
# the script's status. The tools' scripts also work in a scratch directory,
# run a command with run and write tables with table.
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

finish() {
  echo "$passed passed, $failures failed"
  [ "$failures" -eq 0 ]
}

scratch() {  # scratch: into a new directory in $work, removed at the exit
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
}

run() {  # run COMMAND ARGUMENT...: its output in out.txt, its errors in err.txt, its status in status
  "$@" >out.txt 2>err.txt
  status=$?
}

# table PROGRAM SPEED ANGLE STEP NAME: a table written by drag-PROGRAM
# (the programs' paths in $verlet and $compare), in the working directory.
table() {
  local program=$verlet
  [ "$1" = compare ] && program=$compare
  printf '%s %s %s\n' "$2" "$3" "$4" | "$program" >/dev/null &&
    { [ "$5" = Zapis.txt ] || mv Zapis.txt "$5"; }
}
