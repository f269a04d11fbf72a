#!/usr/bin/env bash
# The TPC-C driver's demo: loads one warehouse of datagen's files into a fresh refserver, runs ten
# terminals for 10 s with progress lines, the summary and the consistency check, and writes the
# HTML report into the build directory.
# Usage: scripts/demo_tpcc.sh BUILD_DIR TABLE_DATA_DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
data=$(cd "${2:?table data directory}" && pwd)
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
echo "== tpcc load: warehouse 1 of $data into refserver (SQLite)"
"$build/tpcc/tpcc" load -s "$scratch/rs.sock" --data "$data" --warehouses 1 -j 4
echo
echo "== tpcc run: 10 terminals for 10 s, then the check (a progress line every 2 s)"
"$build/tpcc/tpcc" run -s "$scratch/rs.sock" --terminals 10 --duration 10 --progress 2 \
  --check --json "$build/tpcc_demo.json" --report "$report" ||
  echo "(tpcc run ended with status $?: refserver on SQLite fails a conflicting writer at once, so" \
    "a transaction can lose all its attempts; see the line above)"
echo "(open the report in a browser; the same figures as JSON: $build/tpcc_demo.json)"
