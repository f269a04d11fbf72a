#!/usr/bin/env bash
# The bundled demo: a full datagen run into a scratch directory, one warehouse of it loaded into
# the reference server and run with tpcc, a statement script played with dbclient, the example
# concurrency cases against the reference server and as a suite, and the anomaly catalogue
# against it (and against PostgreSQL where a private cluster can be started).
# Usage: scripts/demo.sh [build-dir]
# Each step prints one line, what ran, its verdict or figure and where its full output is (see
# demo_lib.sh; a step script added here prints its own line the same way), and keeps that output
# in BUILD_DIR/demo/. Writes 3.2 GB into $TMPDIR (default /tmp) and removes it. Any step that
# fails fails the demo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
. "$here/demo_lib.sh"
rm -rf "$build/demo"
demo_logs "$build"
echo "make demo: one line per step; the full output of each is in $(demo_shown "$demo_dir")/"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/datagen_demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" "$scratch/src/test/performance_test/table_data"
data=$scratch/src/test/performance_test/table_data

# datagen, and what each table holds.
log=$demo_dir/datagen.log
start_ns=$(date +%s%N)
(cd "$scratch/run" && "$build/generator/datagen") >"$log" 2>&1 || demo_fail datagen $? "$log"
end_ns=$(date +%s%N)
total_lines=0 total_bytes=0
{
  echo "the nine TPC-C tables, written into $data"
  printf '%-16s %12s %15s\n' file lines bytes
  for file in warehouse district customer history new_orders orders order_line item stock; do
    lines=$(wc -l <"$data/$file.csv")
    bytes=$(stat -c %s "$data/$file.csv")
    total_lines=$((total_lines + lines)) total_bytes=$((total_bytes + bytes))
    printf '%-16s %12d %15d\n' "$file.csv" "$lines" "$bytes"
  done
  printf '%-16s %12d %15d\n' total "$total_lines" "$total_bytes"
} >>"$log"
elapsed_cs=$(((end_ns - start_ns) / 10000000))
demo_say datagen "$(printf 'nine tables, %d lines, %d bytes in %d.%02d s' "$total_lines" \
  "$total_bytes" $((elapsed_cs / 100)) $((elapsed_cs % 100)))" "$log"

"$here/demo_tpcc.sh" "$build" "$data"
rm -rf "$scratch/src"

"$here/demo_dbclient.sh" "$build"
"$here/demo_refserver.sh" "$build"
"$here/demo_suite.sh" "$build"
"$here/demo_isolation.sh" "$build"
"$here/demo_crash.sh" "$build"
