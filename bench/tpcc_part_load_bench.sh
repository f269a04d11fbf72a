#!/usr/bin/env bash
# Times tpcc load into refserver --postgres on a private PostgreSQL cluster: one loader of W
# warehouses against P loaders of P parts at once (tpcc load --schema-only first, then --part K/P
# each), every loader with -j J connections; in alternating rounds on fresh tables, with medians,
# their ratio and each loader's peak RSS. The check runs after the parted load of the first round.
# Usage: bench/tpcc_part_load_bench.sh [build-dir] [warehouses] [parts] [rounds]
#        (defaults: build, 4, 4, 3)
# Env: JOBS_PER_LOADER (J, default 1), BATCH (rows per insert, default 500).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
warehouses=${2:-4}
parts=${3:-4}
rounds=${4:-3}
jobs=${JOBS_PER_LOADER:-1}
batch=${BATCH:-500}
tpcc="$build/tpcc/tpcc"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/private_pg_cluster.sh
. "$here/private_pg_cluster.sh"
start_private_pg_cluster tpcc_part_load "$build/refserver/refserver"
"$build/generator/datagen" --warehouses "$warehouses" --out "$dir/data"
chmod -R a+rX "$dir/data"

drop_all() {
  "$pg_bin/psql" -q -d "$conninfo" -c "drop table if exists warehouse, district, customer,
    history, new_orders, orders, order_line, item, stock, tpcc_baseline, tpcc_scale" 2>/dev/null
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { date +%s.%N; }
common=(-s "$socket" --warehouses "$warehouses" --data "$dir/data" -j "$jobs" --batch "$batch")

one=() many=() rss_one=() rss_many=()
for i in $(seq "$rounds"); do
  drop_all
  start=$(now)
  /usr/bin/time -f "%M" -o "$dir/rss" "$tpcc" load "${common[@]}" >"$dir/one.out"
  one+=("$(echo "$(now) - $start" | bc)")
  rss_one+=("$(cat "$dir/rss")")
  drop_all
  start=$(now)
  "$tpcc" load -s "$socket" --schema-only >/dev/null
  loaders=()
  for k in $(seq "$parts"); do
    /usr/bin/time -f "%M" -o "$dir/rss.$k" "$tpcc" load "${common[@]}" --part "$k/$parts" >"$dir/part.$k.out" &
    loaders+=($!)
  done
  wait "${loaders[@]}"
  many+=("$(echo "$(now) - $start" | bc)")
  rss_many+=("$(sort -n "$dir"/rss.* | tail -1)")
  if [ "$i" = 1 ]; then
    echo "check after the parted load: $("$tpcc" check -s "$socket" | grep -c PASSED) of 4 conditions PASSED"
  fi
  printf 'round %d: one loader %.2f s, %d loaders %.2f s\n' "$i" "${one[-1]}" "$parts" "${many[-1]}"
done
o=$(printf '%s\n' "${one[@]}" | median)
m=$(printf '%s\n' "${many[@]}" | median)
rows=$(grep -o 'loaded [0-9]* rows' "$dir/one.out" | tail -1)
printf '%d warehouses (%s), -j %d --batch %d each: median one loader %.2f s, %d loaders %.2f s: %.2f times faster; peak RSS %d MiB (one), %d MiB (largest part)\n' \
  "$warehouses" "$rows" "$jobs" "$batch" "$o" "$parts" "$m" "$(echo "$o / $m" | bc -l)" \
  $(($(printf '%s\n' "${rss_one[@]}" | sort -n | tail -1) / 1024)) \
  $(($(printf '%s\n' "${rss_many[@]}" | sort -n | tail -1) / 1024))
