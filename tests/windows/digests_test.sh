#!/usr/bin/env bash
# The digests of a build's launch sine and cosine and closed form
# (launch_digests) against those the Linux build made (make_fixtures.sh):
#   digests_test.sh [EMULATOR...] LAUNCH_DIGESTS FIXTURE
# EMULATOR is how a cross-built program runs (wine-run and its prefix).
set -euo pipefail
fixture=${*: -1}
program=("${@:1:$#-1}")
actual=$("${program[@]}" | tr -d '\r')
if [ "$actual" = "$(cat "$fixture")" ]; then
  echo "$(wc -l <"$fixture") digests as the Linux build's"
  exit 0
fi
echo "FAILED: digests unlike the Linux build's (< Linux, > this build):"
diff "$fixture" <(printf '%s\n' "$actual") || true
exit 1
