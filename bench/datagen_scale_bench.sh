#!/usr/bin/env bash
# Times datagen at another size than 50 warehouses: the whole population of W warehouses into a
# directory against as many parallel dd writers as datagen writes files (each writing one file of
# the same size, the disk's own limit), and one part of P against the whole; in alternating
# rounds, with medians and ratios. Every output is removed after its round.
# Usage: bench/datagen_scale_bench.sh [build-dir] [warehouses] [parts] [rounds]
#        (defaults: build, 200, 4, 3)
# Env: SCRATCH, the directory to write in (default $TMPDIR or /tmp; needs about 64 MB a warehouse).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
warehouses=${2:-200}
parts=${3:-4}
rounds=${4:-3}
datagen="$build/generator/datagen"
[ -x "$datagen" ] || { echo "datagen_scale_bench: no $datagen; build first" >&2; exit 1; }
scratch=$(mktemp -d "${SCRATCH:-${TMPDIR:-/tmp}}/datagen_scale.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

whole=() dd=() part=() cpu=() part_cpu=()
for i in $(seq "$rounds"); do
  rm -rf "$scratch"/*; sync
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "$datagen" --warehouses "$warehouses" --out "$scratch/whole"
  read -r wall user sys peak <"$scratch/time"
  whole+=("$wall"); cpu+=("$(echo "$user + $sys" | bc)")
  # The same bytes, file for file, by one dd a file, all at once.
  sizes=$(stat -c %s "$scratch"/whole/*.csv)
  total=$(echo "$sizes" | paste -sd+ | bc)
  rm -rf "$scratch/whole"; sync
  mkdir "$scratch/dd"
  start=$(now)
  n=0
  for size in $sizes; do
    n=$((n + 1))
    dd if=/dev/zero of="$scratch/dd/$n" bs=1M count="$size" iflag=count_bytes status=none &
  done
  wait
  dd+=("$(echo "$(now) - $start" | bc)")
  rm -rf "$scratch/dd"; sync
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" "$datagen" --warehouses "$warehouses" --part "1/$parts" --out "$scratch/part"
  read -r pwall puser psys _ <"$scratch/time"
  part+=("$pwall"); part_cpu+=("$(echo "$puser + $psys" | bc)")
  rm -rf "$scratch/part"
  printf 'round %d: whole %.2f s (%.2f s CPU, %d MiB peak RSS, %d bytes in %d files), %d dd writers %.2f s, part 1/%d %.2f s (%.2f s CPU)\n' \
    "$i" "$wall" "${cpu[-1]}" $((peak / 1024)) "$total" "$n" "$n" "${dd[-1]}" "$parts" "$pwall" "${part_cpu[-1]}"
done
w=$(printf '%s\n' "${whole[@]}" | median)
d=$(printf '%s\n' "${dd[@]}" | median)
p=$(printf '%s\n' "${part[@]}" | median)
c=$(printf '%s\n' "${cpu[@]}" | median)
pc=$(printf '%s\n' "${part_cpu[@]}" | median)
printf 'cores %d, load %s, %d warehouses: median whole %.2f s, dd %.2f s, whole/dd %.2f; part 1/%d %.2f s, part/whole %.3f wall, %.3f CPU (1/%d = %.3f)\n' \
  "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)" "$warehouses" "$w" "$d" "$(echo "$w / $d" | bc -l)" "$parts" "$p" \
  "$(echo "$p / $w" | bc -l)" "$(echo "$pc / $c" | bc -l)" "$parts" "$(echo "1 / $parts" | bc -l)"
