#!/usr/bin/env bash
# conctest-stress's figures. First the check: a history of TRANSACTIONS transactions (default
# 100,000) made by stress_history_gen (8 sessions, 10 keys, snapshot isolation), then
# `conctest-stress --check` on it five times on one core (taskset -c 0): the median seconds
# (reading included), transactions per second and peak resident memory. Then, unless PG=0, runs of
# PG_TXNS transactions (default 10,000) against refserver --postgres on a private cluster with
# deadlock_timeout = 20ms, at serializable, repeatable read and read committed, each with its
# summary and the seconds it took.
# Usage: bench/stress_bench.sh [build-dir] [transactions]
# Env: PG=0 (no PostgreSQL runs), PG_TXNS, PG_BIN (see bench/private_pg_cluster.sh), SEED (1).
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
transactions=${2:-100000}
seed=${SEED:-1}
stress="$build/stress/conctest-stress"
generator="$build/bench/stress_history_gen"
refserver="$build/refserver/refserver"
for program in "$stress" "$generator"; do
  [ -x "$program" ] || { echo "stress_bench: no $program; build first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/stress_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

history="$work/history.jsonl"
"$generator" "$transactions" "$seed" "$history" || exit 1
echo "== --check of $(printf "%'d" "$transactions") transactions ($(du -m "$history" | cut -f1) MB), one core"
for run in 1 2 3 4 5; do
  /usr/bin/time -f "%e %M" -o "$work/time.$run" taskset -c 0 "$stress" --check "$history" \
    >"$work/out.$run"
  echo "run $run: $(grep ' transactions in ' "$work/out.$run"); $(tail -1 "$work/time.$run" | awk '{print $1 " s wall, peak RSS " int($2 / 1024) " MB"}')"
done
median=$(for run in 1 2 3 4 5; do tail -1 "$work/time.$run"; done | sort -n | sed -n 3p)
echo "median: $(echo "$median" | awk -v n="$transactions" '{printf "%.2f s wall, %d transactions/s, peak RSS %d MB\n", $1, n / $1, $2 / 1024}')"
sed -n '2,$p' "$work/out.1" | grep -v '^ ' | tail -2

[ "${PG:-1}" = 0 ] && exit 0
[ -x "$refserver" ] || { echo "stress_bench: no $refserver; build first" >&2; exit 1; }
. "$(dirname "$0")/private_pg_cluster.sh"
find_pg_bin || { echo "stress_bench: no initdb; install postgresql (or PG=0)" >&2; exit 1; }
start_pg_cluster "$work" "-c fsync=off -c deadlock_timeout=20ms" ||
  { cat "$work/initdb.log" "$work/pg_ctl.log" >&2; exit 1; }
trap 'stop_pg_cluster "$work"; rm -rf "$work"' EXIT
for level in serializable "repeatable read" "read committed"; do
  echo "== PostgreSQL, $level, $(printf "%'d" "${PG_TXNS:-10000}") transactions"
  "$stress" --server "$refserver -s {socket} --postgres '$conninfo'" --seed "$seed" \
    --txns "${PG_TXNS:-10000}" --begin "begin isolation level $level" | grep -v '^ ' | tail -4
done
