#!/usr/bin/env bash
# Times a full datagen run against dd writing the same number of bytes into the same directory,
# in alternating pairs, and prints the median wall times and their ratio, CPU time and peak RSS.
# Usage: bench/datagen_vs_dd.sh [build-dir] [pairs]   (defaults: build, 3)
# Env: DATAGEN_LAUNCHER, a command datagen runs under (e.g. "taskset -c 0,1" for two cores).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-3}
datagen="$build/generator/datagen"
[ -x "$datagen" ] || { echo "datagen_vs_dd: no $datagen; build first" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/datagen_vs_dd.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
data="$scratch/src/test/performance_test/table_data"
mkdir -p "$scratch/run" "$data"
total_bytes=3199254414

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

dd_walls=() gen_walls=() gen_cpus=() gen_rss=()
for i in $(seq "$pairs"); do
  rm -f "$data"/*; sync
  start=$(date +%s.%N)
  dd if=/dev/zero of="$data/zero" bs=1M count=$total_bytes iflag=count_bytes status=none
  end=$(date +%s.%N)
  dd_walls+=("$(echo "$end - $start" | bc)")
  rm -f "$data"/*; sync
  (cd "$scratch/run" && /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" ${DATAGEN_LAUNCHER:-} "$datagen")
  read -r wall user sys rss <"$scratch/time"
  gen_walls+=("$wall"); gen_cpus+=("$(echo "$user + $sys" | bc)"); gen_rss+=("$rss")
  written=$(cat "$data"/*.csv | wc -c)
  [ "$written" -eq "$total_bytes" ] || { echo "datagen wrote $written bytes, not $total_bytes" >&2; exit 1; }
  printf 'pair %d: dd %.2f s, datagen %.2f s wall, %.2f s CPU, %d MiB peak RSS\n' \
    "$i" "${dd_walls[-1]}" "$wall" "${gen_cpus[-1]}" $((rss / 1024))
done

dd_median=$(printf '%s\n' "${dd_walls[@]}" | median)
gen_median=$(printf '%s\n' "${gen_walls[@]}" | median)
cpu_median=$(printf '%s\n' "${gen_cpus[@]}" | median)
rss_max=$(printf '%s\n' "${gen_rss[@]}" | sort -n | tail -1)
echo "cores available to datagen: $(${DATAGEN_LAUNCHER:-} nproc)"
printf 'median wall: dd %.2f s, datagen %.2f s; datagen/dd = %.2f\n' \
  "$dd_median" "$gen_median" "$(echo "$gen_median / $dd_median" | bc -l)"
printf 'datagen median CPU %.2f s, peak RSS %d MiB\n' "$cpu_median" $((rss_max / 1024))
