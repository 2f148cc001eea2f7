# The checks of the shell test scripts, sourced by each: check counts what
# holds and names what does not; finish prints the closing line and gives
# the script's status.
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
