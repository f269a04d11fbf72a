#!/usr/bin/env bash
# The bundled demo: a full datagen run into a scratch directory with a summary of what it wrote,
# one warehouse of it loaded into the reference server and run with tpcc, then the example
# concurrency cases against the reference server, and the anomaly catalogue against it (and
# against PostgreSQL where a private cluster can be started).
# Usage: scripts/demo.sh [build-dir]
# Writes 3.2 GB into $TMPDIR (default /tmp) and removes it. Any step that fails fails the demo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/datagen_demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" "$scratch/src/test/performance_test/table_data"

echo "== datagen: the nine TPC-C tables into $scratch/src/test/performance_test/table_data"
start_ns=$(date +%s%N)
(cd "$scratch/run" && "$build/generator/datagen")
end_ns=$(date +%s%N)
printf '%-16s %12s %15s\n' file lines bytes
total_lines=0 total_bytes=0
for file in warehouse district customer history new_orders orders order_line item stock; do
  path="$scratch/src/test/performance_test/table_data/$file.csv"
  lines=$(wc -l <"$path")
  bytes=$(stat -c %s "$path")
  total_lines=$((total_lines + lines)) total_bytes=$((total_bytes + bytes))
  printf '%-16s %12d %15d\n' "$file.csv" "$lines" "$bytes"
done
printf '%-16s %12d %15d\n' total "$total_lines" "$total_bytes"
elapsed_cs=$(((end_ns - start_ns) / 10000000))
printf 'written in %d.%02d s\n' $((elapsed_cs / 100)) $((elapsed_cs % 100))
echo
"$here/demo_tpcc.sh" "$build" "$scratch/src/test/performance_test/table_data"
rm -rf "$scratch/src"

echo
"$here/demo_refserver.sh" "$build"
echo
"$here/demo_suite.sh" "$build"
echo
"$here/demo_isolation.sh" "$build"
"$here/demo_crash.sh" "$build"
