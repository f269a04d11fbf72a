#!/usr/bin/env bash
# Times a full datagen run against dd writing the same number of bytes into the same directory,
# in alternating rounds, and prints the median wall times and their ratio, CPU time and peak RSS.
# With BASE_BUILD set, that build's datagen (say, of main) runs in every round too, so the two are
# compared side by side on the same machine load.
# Usage: bench/datagen_vs_dd.sh [build-dir] [rounds]   (defaults: build, 3)
# Env: DATAGEN_LAUNCHER, a command datagen runs under (e.g. "taskset -c 0,1" for two cores; dd is
#      not pinned); BASE_BUILD, the build directory to compare with.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
builds=("$build")
[ -n "${BASE_BUILD:-}" ] && builds+=("$(cd "$BASE_BUILD" && pwd)")
for b in "${builds[@]}"; do
  [ -x "$b/generator/datagen" ] || { echo "datagen_vs_dd: no $b/generator/datagen; build first" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/datagen_vs_dd.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
data="$scratch/src/test/performance_test/table_data"
mkdir -p "$scratch/run" "$data"
total_bytes=3199254414

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

dd_walls=()
declare -A walls cpus rss ratios
for i in $(seq "$rounds"); do
  rm -f "$data"/*; sync
  start=$(date +%s.%N)
  dd if=/dev/zero of="$data/zero" bs=1M count=$total_bytes iflag=count_bytes status=none
  end=$(date +%s.%N)
  dd_walls+=("$(echo "$end - $start" | bc)")
  line=$(printf 'round %d: dd %.2f s' "$i" "${dd_walls[-1]}")
  for index in "${!builds[@]}"; do
    rm -f "$data"/*; sync
    (cd "$scratch/run" && /usr/bin/time -f "%e %U %S %M" -o "$scratch/time" ${DATAGEN_LAUNCHER:-} "${builds[$index]}/generator/datagen")
    read -r wall user sys peak <"$scratch/time"
    written=$(cat "$data"/*.csv | wc -c)
    [ "$written" -eq "$total_bytes" ] || { echo "datagen wrote $written bytes, not $total_bytes" >&2; exit 1; }
    walls[$index]+="$wall "
    cpus[$index]+="$(echo "$user + $sys" | bc) "
    rss[$index]+="$peak "
    ratios[$index]+="$(echo "$wall / ${dd_walls[-1]}" | bc -l) "
    line+=$(printf '; %s datagen %.2f s wall, %.2f s CPU' "$([ "$index" = 0 ] && echo this || echo base)" \
      "$wall" "$(echo "$user + $sys" | bc)")
  done
  echo "$line"
done

dd_median=$(printf '%s\n' "${dd_walls[@]}" | median)
echo "cores available to datagen: $(${DATAGEN_LAUNCHER:-} nproc); median dd $dd_median s"
for index in "${!builds[@]}"; do
  label=$([ "$index" = 0 ] && echo "this build" || echo "base build")
  gen_median=$(printf '%s\n' ${walls[$index]} | median)
  printf '%s: median wall %.2f s, datagen/dd %.2f (median of the per-round ratios %.2f), median CPU %.2f s, peak RSS %d MiB\n' \
    "$label" "$gen_median" "$(echo "$gen_median / $dd_median" | bc -l)" \
    "$(printf '%s\n' ${ratios[$index]} | median)" "$(printf '%s\n' ${cpus[$index]} | median)" \
    $(($(printf '%s\n' ${rss[$index]} | sort -n | tail -1) / 1024))
done
