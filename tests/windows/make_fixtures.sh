#!/usr/bin/env bash
# Makes the Windows tests' expectations from a Linux build: what the Linux
# programs write, with every line feed made the CR LF of Windows, and the
# digests of the launch sine and cosine and of the closed form
# (launch-digests.txt, line feeds as they are).
#   make_fixtures.sh DRAG_VERLET DRAG_COMPARE LAUNCH_DIGESTS
# Run as root: the table that fills its disk is written on a small tmpfs.
# The files go beside this script; a change in them is a change in what the
# programs write, on every system.
set -euo pipefail
verlet=$(realpath "$1") compare=$(realpath "$2") digests=$(realpath "$3")
fixtures=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'umount "$work/small" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

crlf() { perl -pe 's/\n/\r\n/' "$1" >"$fixtures/$2"; }

# run STATUS PROGRAM INPUT ERROR_FILE: runs PROGRAM in the working directory,
# which must end with STATUS.
run() {
  local status=0
  printf '%s' "$3" | "$2" >"$work/out.txt" 2>"$4" || status=$?
  if [ "$status" -ne "$1" ]; then
    echo "$2 with input '$3': status $status, not $1" >&2
    exit 1
  fi
}

"$digests" >"$fixtures/launch-digests.txt"

run 0 "$verlet" $'10\n45\n0.1\n' /dev/null
crlf out.txt prompts.txt
crlf Zapis.txt verlet-10-45-0.1.txt
run 0 "$compare" $'10\n45\n0.1\n' /dev/null
crlf Zapis.txt compare-10-45-0.1.txt

run 1 "$verlet" $'abc\n' unreadable-speed.txt
crlf unreadable-speed.txt unreadable-speed.txt
run 1 "$compare" $'10 45 0\n' zero-step.txt
crlf zero-step.txt zero-step.txt

# On a disk of 1 MB: drag-compare's table of 2.3 MB, refused before its
# first row, and drag-verlet's a little larger than the disk, whose size is
# not known in advance and whose lower bound fits, failing part-way (the
# step that does so here, with LF line ends; programs_test.sh has its own
# for CR LF).
mkdir small
mount -t tmpfs -o size=1m tmpfs small
# As the test has it: an earlier table in the directory, which takes a block.
printf 'an earlier table\r\n' >small/Zapis.txt
(cd small && run 1 "$compare" $'10 45 1e-4\n' ../table-too-large.txt)
crlf table-too-large.txt table-too-large.txt
(cd small && run 1 "$verlet" $'10 45 8.52e-5\n' ../disk-full.txt)
crlf disk-full.txt disk-full.txt
