#!/usr/bin/env bash
# conctest-explore on PostgreSQL at serializable with the blocked probe (--blocked postgres), where
# locks make steps wait: RUNS runs on one refserver --postgres (-s), then RUNS runs with -j 4 on
# fresh servers, each thread on a database of its own. Prints each run's summary line (runs/s,
# runs with steps given up) and exit status; nothing may be found not serializable.
# Usage: bench/explore_pg_waits_bench.sh [build-dir] [runs]
# Env: PG_BIN (see private_pg_cluster.sh); SEED (default 1).
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-200}
seed=${SEED:-1}
refserver="$build/refserver/refserver"
explore="$build/explore/conctest-explore"
for program in "$refserver" "$explore"; do
  [ -x "$program" ] || { echo "explore_pg_waits_bench: no $program; build first" >&2; exit 1; }
done
. "$(dirname "$0")/private_pg_cluster.sh"
find_pg_bin || { echo "explore_pg_waits_bench: no initdb; install postgresql" >&2; exit 1; }
start_private_pg_cluster explore_pg_waits_bench "$refserver"
for job in 1 2 3 4; do
  "${as_postgres[@]}" "$pg_bin/psql" -h "$dir" -U postgres -d postgres -qc "create database explore$job"
done
common=(--blocked postgres --begin 'begin isolation level serializable' --seed "$seed"
        --runs "$runs")

summary() {
  local title=$1
  shift
  echo "== $title"
  rm -rf "$dir/found"
  "$explore" "$@" "${common[@]}" --out "$dir/found" >"$dir/explore.out" 2>&1
  local status=$?
  grep -E '^[0-9]+ runs in' "$dir/explore.out"
  echo "   exit status $status"
}

summary "one server (-s), $runs runs" -s "$socket"
summary "-j 4, fresh servers, $runs runs" -j 4 \
  --server "$refserver -s {socket} --postgres 'host=$dir dbname=explore{job} user=postgres'"
