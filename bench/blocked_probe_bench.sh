#!/usr/bin/env bash
# Waiting by time against asking the server: a case of 100 steps that each wait for a row lock,
# run by conctest -w 250 -t with and without --blocked postgres against refserver --postgres on a
# private PostgreSQL cluster (initdb into a temporary directory, a Unix socket only, as user
# postgres when run as root). Prints each run's wall time and the medians, runs side by side.
# Usage: bench/blocked_probe_bench.sh [build-dir] [rounds]
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
refserver="$build/refserver/refserver"
conctest="$build/conctest/conctest"
for program in "$refserver" "$conctest"; do
  [ -x "$program" ] || { echo "blocked_probe_bench: no $program; build first" >&2; exit 1; }
done
. "$(dirname "$0")/private_pg_cluster.sh"
start_private_pg_cluster blocked_probe_bench "$refserver"

# s1 updates the row and s2's update of it waits until s1 commits, a hundred times over.
case_file="$dir/blocking.case"
{
  echo "setup { drop table if exists t; create table t (id int primary key, v int);"
  echo "        insert into t values (1, 0); }"
  echo "teardown { drop table t; }"
  echo "session s1"
  for i in $(seq 100); do
    echo "step s1u$i { begin; update t set v = v + 1 where id = 1; }"
    echo "step s1c$i { commit; }"
  done
  echo "session s2"
  for i in $(seq 100); do
    echo "step s2u$i { begin; update t set v = v + 1 where id = 1; }"
    echo "step s2c$i { commit; }"
  done
  printf 'permutation'
  for i in $(seq 100); do printf ' s1u%s s2u%s s1c%s s2c%s' "$i" "$i" "$i" "$i"; done
  echo
} >"$case_file"

# Wall time of one conctest run in seconds, with the extra options given.
time_run() {
  local start end
  start=$(date +%s.%N)
  "$conctest" -w 250 -t -s "$socket" "$@" "$case_file" "$dir/transcript" ||
    { echo "blocked_probe_bench: conctest failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

time_rule=() probe=()
for round in $(seq "$rounds"); do
  t=$(time_run); time_rule+=("$t")
  p=$(time_run --blocked postgres); probe+=("$p")
  waits=$(grep -c 'waiting$' "$dir/transcript")
  echo "round $round: -w 250 ${t}s, -w 250 --blocked postgres ${p}s ($waits steps marked waiting)"
done
tm=$(printf '%s\n' "${time_rule[@]}" | median)
pm=$(printf '%s\n' "${probe[@]}" | median)
echo "100 blocking steps, median of $rounds: by time ${tm}s, by asking the server ${pm}s," \
  "ratio $(echo "scale=1; $tm / $pm" | bc)x"
