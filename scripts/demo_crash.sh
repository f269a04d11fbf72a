#!/usr/bin/env bash
# Runs 20 kill cycles of conctest-crash on refserver -d and prints one line: the run's summary
# (kills, acknowledged commits, what was lost, partial or unexpected, the restart times).
# Usage: scripts/demo_crash.sh BUILD_DIR   (a build directory holding refserver and
# conctest-crash)
# Exits non-zero when conctest-crash finds something or cannot run; on failure its whole output
# is shown. The data directory is the tool's own and is removed by it.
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

status=0
output=$("$crash" --server "$refserver -s {socket} -d {dir}/db" --kills 20 --seed 1 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$output"
  echo "demo_crash: conctest-crash exited with status $status" >&2
  exit "$status"
fi
echo "== conctest-crash: $(printf '%s\n' "$output" | tail -n 1)"
