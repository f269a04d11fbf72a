#!/usr/bin/env bash
# Runs 20 kill cycles of conctest-crash on refserver -d and prints one line, what ran, the run's
# summary (kills, acknowledged commits, what was lost, partial or unexpected, the restart times)
# and where its full output is:
#   conctest-crash, 20 kills of refserver -d: SUMMARY (BUILD_DIR/demo/crash.log)
# Usage: scripts/demo_crash.sh BUILD_DIR   (a build directory holding refserver and
# conctest-crash)
# Exits non-zero when conctest-crash finds something or cannot run, after the end of its output
# on standard error. The data directory is the tool's own and is removed by it.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
crash=$build/crash/conctest-crash
refserver=$build/refserver/refserver
for program in "$crash" "$refserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_crash: $program not found; build first" >&2
    exit 1
  fi
done
mkdir -p "$build/demo"
log=$build/demo/crash.log
name="conctest-crash, 20 kills of refserver -d"

status=0
"$crash" --server "$refserver -s {socket} -d {dir}/db" --kills 20 --seed 1 >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "$name: FAILED with exit status $status ($log)"
  echo "--- the last lines of $log:" >&2
  tail -n 15 "$log" >&2
  exit "$status"
fi
echo "$name: $(tail -n 1 "$log") ($log)"
