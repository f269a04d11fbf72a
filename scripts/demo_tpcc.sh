#!/usr/bin/env bash
# The TPC-C driver's demo: loads one warehouse of datagen's files into a fresh refserver, runs one
# terminal for 10 s with progress lines, the summary and the consistency check, and writes the
# HTML report into the build directory. Prints one line for the load and one for the run (see
# demo_lib.sh); their full output is in BUILD_DIR/demo/tpcc_load.log and tpcc_run.log; a run
# that exits non-zero (transactions failed after their retries included) fails the step.
#
# One terminal, because refserver on SQLite lets one transaction write at a time and fails a
# conflicting one at once: back-to-back terminals starve one another, and some transactions
# routinely fail after their ten retries (10 s on one warehouse: 10 terminals 45 to 52 failed, 4
# terminals 16, 2 terminals 5 or 6, also with --begin 'begin immediate'; 1 terminal none), while
# the New-Orders per minute stay the same (13,600 to 15,700), SQLite running one at a time.
# Usage: scripts/demo_tpcc.sh BUILD_DIR TABLE_DATA_DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
data=$(cd "${2:?table data directory}" && pwd)
. "$(dirname "$0")/demo_lib.sh"
demo_logs "$build"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tpcc_demo.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

"$build/refserver/refserver" -s "$scratch/rs.sock" >"$scratch/refserver.out" 2>&1 &
server_pid=$!
for _ in $(seq 200); do [ -S "$scratch/rs.sock" ] && break; sleep 0.05; done

report="$build/tpcc_demo_report.html"
demo_run "tpcc load, warehouse 1 into refserver (SQLite)" "$demo_dir/tpcc_load.log" \
  "$build/tpcc/tpcc" load -s "$scratch/rs.sock" --data "$data" --warehouses 1 -j 4

log=$demo_dir/tpcc_run.log
status=0
"$build/tpcc/tpcc" run -s "$scratch/rs.sock" --terminals 1 --duration 10 --progress 2 \
  --check --json "$build/tpcc_demo.json" --report "$report" >"$log" 2>&1 || status=$?
name="tpcc run, 1 terminal for 10 s, then the check"
[ "$status" -eq 0 ] || demo_fail "$name" "$status" "$log"
figures=$(grep -m1 '^New-Orders per minute ' "$log" | sed 's/ (no keying.*)//' | tr -s ' ')
passed=$(grep -cE '^(condition [0-9]+|stock check|deliveries check) .*: PASSED$' "$log" || true)
demo_say "$name" "$figures, $passed of 14 consistency checks passed; $(demo_shown "$report")" \
  "$log"
