#!/usr/bin/env bash
# tpcc's figures: the load rate into refserver on SQLite and on PostgreSQL (inserts at several
# batch sizes and connection counts) against PostgreSQL's own COPY of the same files; run
# throughput at 1, 4 and 16 terminals on both engines; tpcc's own CPU per transaction against the
# server's (refserver's, plus on PostgreSQL the backends', read from the postmaster's reaped
# children).
# Usage: bench/tpcc_bench.sh [build-dir] [run-seconds] [warehouses]
# Writes datagen's 3.2 GB into a scratch directory under $TMPDIR (default /tmp), keeps the rows of
# the first warehouses, and removes everything at the end.
# Env: PG_BIN, the directory of initdb, pg_ctl and psql (default: the newest
# /usr/lib/postgresql/*/bin); TPCC_BENCH_BATCHES (default "100 500 2000").
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
warehouses=${3:-1}
tpcc="$build/tpcc/tpcc"
refserver="$build/refserver/refserver"
for program in "$tpcc" "$refserver" "$build/generator/datagen"; do
  [ -x "$program" ] || { echo "tpcc_bench: no $program; build first" >&2; exit 1; }
done
. "$(dirname "$0")/private_pg_cluster.sh"

dir=$(mktemp -d "${TMPDIR:-/tmp}/tpcc_bench.XXXXXX")
chmod 755 "$dir"
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  stop_pg_cluster "$dir/pg"
  rm -rf "$dir"
}
trap cleanup EXIT

now() { date +%s.%N; }
# utime + stime of a process (its own, or with "children" its reaped children's), in seconds.
cpu_of() {
  local fields
  fields=$(sed 's/^.*) //' "/proc/$1/stat")
  local tick
  tick=$(getconf CLK_TCK)
  if [ "${2:-}" = children ]; then
    echo "$fields" | awk -v t="$tick" '{ printf "%.3f", ($14 + $15) / t }'
  else
    echo "$fields" | awk -v t="$tick" '{ printf "%.3f", ($12 + $13) / t }'
  fi
}

echo "== datagen, then the rows of warehouses 1..$warehouses"
mkdir -p "$dir/run" "$dir/src/test/performance_test/table_data" "$dir/data"
(cd "$dir/run" && "$build/generator/datagen")
full="$dir/src/test/performance_test/table_data"
# The warehouse column of each file (1-based; 0: every row).
declare -A column=([warehouse]=1 [district]=2 [customer]=3 [history]=5 [new_orders]=3
  [orders]=3 [order_line]=3 [item]=0 [stock]=2)
rows=0
for table in warehouse district customer history new_orders orders order_line item stock; do
  awk -F, -v c="${column[$table]}" -v w="$warehouses" 'NR == 1 || c == 0 || $c <= w' \
    "$full/$table.csv" >"$dir/data/$table.csv"
  rows=$((rows + $(wc -l <"$dir/data/$table.csv") - 1))
done
rm -rf "$dir/src"
chmod -R a+rX "$dir/data"
echo "$rows rows"

start_refserver() {
  rm -f "$dir/rs.sock"
  "$refserver" -s "$dir/rs.sock" "$@" >"$dir/rs.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 200); do [ -S "$dir/rs.sock" ] && return 0; sleep 0.05; done
  echo "tpcc_bench: refserver did not start" >&2
  cat "$dir/rs.out" >&2
  exit 1
}
stop_refserver() {
  kill "$server_pid"
  wait "$server_pid" || true
  server_pid=
}
# Loads with the given options; prints rows per second.
load_rate() {
  local start end
  start=$(now)
  "$tpcc" load -s "$dir/rs.sock" --data "$dir/data" "$@" >/dev/null
  end=$(now)
  awk -v r="$rows" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f rows/s (%.1f s)", r / (b - a), b - a }'
}
# Runs T terminals for the bench's seconds; prints tpmC, tpmTotal and CPU per transaction: the
# driver's own, and the server's (refserver's, plus the reaped children of the postmaster given).
run_rate() {
  local terminals=$1 postmaster=${2:-} before after own
  before=$(cpu_of "$server_pid")
  [ -n "$postmaster" ] && before=$(echo "$before + $(cpu_of "$postmaster" children)" | bc)
  /usr/bin/time -f "%U %S" -o "$dir/time" "$tpcc" run -s "$dir/rs.sock" --terminals \
    "$terminals" --duration "$seconds" --json "$dir/run.json" >/dev/null ||
    echo "tpcc_bench: the run of $terminals terminals ended with status $? (see above)" >&2
  sleep 0.5  # the backends end with their connections and are reaped
  after=$(cpu_of "$server_pid")
  [ -n "$postmaster" ] && after=$(echo "$after + $(cpu_of "$postmaster" children)" | bc)
  own=$(awk '{ print $1 + $2 }' "$dir/time")
  awk -v json="$(cat "$dir/run.json")" -v own="$own" -v server="$(echo "$after - $before" | bc)" \
    -v s="$seconds" -v t="$terminals" 'BEGIN {
      match(json, /"tpmTotal": [0-9.]+/); total = substr(json, RSTART + 12, RLENGTH - 12);
      match(json, /"tpmC": [0-9.]+/); tpmc = substr(json, RSTART + 8, RLENGTH - 8);
      n = total * s / 60;
      printf "  %2d terminals: tpmC %8.0f  tpmTotal %8.0f  driver %5.0f us CPU/tx, server %6.0f us CPU/tx (driver %.1f%% of server)\n",
        t, tpmc, total, own * 1e6 / n, server * 1e6 / n, 100 * own / server }'
}

echo
echo "== load into refserver on SQLite"
for batch in ${TPCC_BENCH_BATCHES:-100 500 2000}; do
  for jobs in 1 4; do
    start_refserver
    echo "  --batch $batch -j $jobs: $(load_rate --batch "$batch" -j "$jobs")"
    stop_refserver
  done
done

echo
echo "== run on refserver (SQLite), $seconds s each, fresh load"
for terminals in 1 4 16; do
  start_refserver
  "$tpcc" load -s "$dir/rs.sock" --data "$dir/data" >/dev/null
  run_rate "$terminals" "$server_pid"
  stop_refserver
done

find_pg_bin || { echo "tpcc_bench: no initdb: PostgreSQL figures left out" >&2; exit 0; }
mkdir -p "$dir/pg"
if ! start_pg_cluster "$dir/pg"; then
  echo "tpcc_bench: the private cluster did not start:" >&2
  cat "$dir/pg/initdb.log" "$dir/pg/pg_ctl.log" >&2 2>/dev/null
  exit 1
fi
postmaster=$(head -1 "$dir/pg/data/postmaster.pid")
drop_all() {
  "$pg_bin/psql" -q -d "$conninfo" -c "drop table if exists warehouse, district, customer,
    history, new_orders, orders, order_line, item, stock, tpcc_baseline, tpcc_scale" 2>/dev/null
}

echo
echo "== load into PostgreSQL"
for spec in "refserver --postgres, inserts --batch 500 -j 1|--batch 500 -j 1" \
  "refserver --postgres, inserts --batch 500 -j 4|--batch 500 -j 4" \
  "refserver --postgres, --load-statement COPY|--load-statement|copy {table} from '{path}' with (format csv, header)"; do
  IFS='|' read -r name a b <<<"$spec"
  drop_all
  start_refserver --postgres "$conninfo"
  if [ "$a" = --load-statement ]; then
    echo "  $name: $(load_rate --load-statement "$b")"
  else
    # shellcheck disable=SC2086
    echo "  $name: $(load_rate $a)"
  fi
  stop_refserver
done
# PostgreSQL's own COPY of the same files into the same tables (made by a tpcc load of nothing).
drop_all
start_refserver --postgres "$conninfo"
"$tpcc" load -s "$dir/rs.sock" --data "$dir/data" --load-statement "select '{table}'" >/dev/null
for table in warehouse district customer history new_orders orders order_line item stock; do
  "$pg_bin/psql" -q -d "$conninfo" -c "truncate $table"
done
start=$(now)
for table in warehouse district customer history new_orders orders order_line item stock; do
  "$pg_bin/psql" -q -d "$conninfo" -c "\\copy $table from '$dir/data/$table.csv' with (format csv, header)"
done
end=$(now)
awk -v r="$rows" -v a="$start" -v b="$end" 'BEGIN { printf "  psql \\copy (PostgreSQL COPY, the customer index in place): %.0f rows/s (%.1f s)\n", r / (b - a), b - a }'
stop_refserver

echo
echo "== run on refserver --postgres, $seconds s each, fresh load"
for terminals in 1 4 16; do
  drop_all
  start_refserver --postgres "$conninfo"
  "$tpcc" load -s "$dir/rs.sock" --data "$dir/data" -j 4 >/dev/null
  run_rate "$terminals" "$postmaster"
  stop_refserver
done
