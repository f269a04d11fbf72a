#!/usr/bin/env bash
# conctest-explore's figures: SQLITE_RUNS runs against one refserver (SQLite) and FRESH_RUNS
# against fresh ones with -j 4, none of which may be found not serializable (no false alarm), with
# the runs per second; then, on a private PostgreSQL cluster (a Unix socket only, as user postgres when run as
# root), the time to the first case found at read committed and PG_RUNS runs at serializable,
# which must find nothing. Prints each run's summary.
# Usage: bench/explore_bench.sh [build-dir] [sqlite-runs] [fresh-runs] [pg-runs]
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin);
#      SEED (default 1).
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
sqlite_runs=${2:-10000}
fresh_runs=${3:-2000}
pg_runs=${4:-2000}
seed=${SEED:-1}
refserver="$build/refserver/refserver"
explore="$build/explore/conctest-explore"
for program in "$refserver" "$explore"; do
  [ -x "$program" ] || { echo "explore_bench: no $program; build first" >&2; exit 1; }
done

. "$(dirname "$0")/private_pg_cluster.sh"
dir=$(mktemp -d /tmp/explore_bench.XXXXXX)
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  stop_pg_cluster "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT

# Runs conctest-explore with the arguments given and prints its lines, each with the seconds since
# the start (a found case's line shows when it was found), and its exit status.
explore_run() {
  local title=$1
  shift
  echo "== $title"
  rm -rf "$dir/found"
  local start
  start=$(date +%s%N)
  "$explore" "$@" --seed "$seed" --out "$dir/found" 2>&1 | while IFS= read -r line; do
    printf '%7.1f s  %s\n' "$(( ($(date +%s%N) - start) / 1000000 ))e-3" "$line"
  done
  echo "   exit status ${PIPESTATUS[0]}"
}

"$refserver" -s "$dir/refserver.sock" >"$dir/refserver.out" &
server_pid=$!
for _ in $(seq 100); do [ -S "$dir/refserver.sock" ] && break; sleep 0.05; done
explore_run "SQLite, one server (-s), $sqlite_runs runs" -s "$dir/refserver.sock" --runs "$sqlite_runs"
kill "$server_pid" && wait "$server_pid" 2>/dev/null
server_pid=
explore_run "SQLite, a fresh server per run and replay (--server, -j 4), $fresh_runs runs" \
  --server "$refserver -s {socket}" -j 4 --runs "$fresh_runs"

if ! find_pg_bin; then
  echo "explore_bench: no initdb; install postgresql for the PostgreSQL figures" >&2
  exit 0
fi
if ! start_pg_cluster "$dir"; then
  echo "explore_bench: the private cluster did not start:" >&2
  cat "$dir/initdb.log" "$dir/pg_ctl.log" >&2 2>/dev/null
  exit 1
fi
for job in 1 2 3 4; do
  "${as_postgres[@]}" "$pg_bin/psql" -h "$dir" -U postgres -d postgres -qc "create database explore$job"
done
pg_server="$refserver -s {socket} --postgres 'host=$dir dbname=explore{job} user=postgres'"
explore_run "PostgreSQL read committed (-j 4), 30 s" \
  --server "$pg_server" -j 4 --begin 'begin isolation level read committed' --runs 1000000 --time 30
explore_run "PostgreSQL serializable (-j 4), $pg_runs runs" \
  --server "$pg_server" -j 4 --begin 'begin isolation level serializable' --runs "$pg_runs"
