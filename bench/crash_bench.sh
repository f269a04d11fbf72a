#!/usr/bin/env bash
# conctest-crash's figures: KILLS kill cycles on refserver -d (SQLite, every commit synced),
# once with the default workload times (50 to 500 ms before each kill) and once with short ones
# (10 to 50 ms), which leaves the restart and the check as most of a cycle; each must find
# nothing. Prints, for each, the wall time, the summary line, the restart time (p50, p99, max)
# and what a cycle costs beyond its workload (wall time less the workload times, per cycle), and
# the final check's line with its time (from the last cycle's line to its own).
# Usage: bench/crash_bench.sh [build-dir] [kills]
# Env: SEED (default 1); POWER_LOSS=1 adds --power-loss to both runs.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
kills=${2:-1000}
seed=${SEED:-1}
crash="$build/crash/conctest-crash"
refserver="$build/refserver/refserver"
for program in "$crash" "$refserver"; do
  [ -x "$program" ] || { echo "crash_bench: no $program; build first" >&2; exit 1; }
done
extra=()
[ "${POWER_LOSS:-0}" = 1 ] && extra+=(--power-loss)
dir=$(mktemp -d /tmp/crash_bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT

# Runs KILLS cycles with workloads of $1 to $2 ms and prints the figures.
bench_run() {
  local min=$1 max=$2 start end status
  echo "== $kills kills on refserver -d, workload $min to $max ms${extra:+ (${extra[*]})}"
  start=$(date +%s%N)
  "$crash" --server "$refserver -s {socket} -d {dir}/db" --kills "$kills" --min-ms "$min" \
    --max-ms "$max" --seed "$seed" --json "$dir/out.json" "${extra[@]}" |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s%N)" "$line"; done >"$dir/stamped.txt"
  status=${PIPESTATUS[0]}
  end=$(date +%s%N)
  cut -d' ' -f2- "$dir/stamped.txt" >"$dir/out.txt"
  tail -n 1 "$dir/out.txt"
  local last_cycle final_at
  last_cycle=$(grep -E '^[0-9]+ cycle [0-9]+: ' "$dir/stamped.txt" | tail -n 1 | cut -d' ' -f1)
  final_at=$(grep -E '^[0-9]+ final check: ' "$dir/stamped.txt" | cut -d' ' -f1)
  if [ -n "$final_at" ] && [ -n "$last_cycle" ]; then
    printf '%s (in %d ms)\n' "$(grep '^final check: ' "$dir/out.txt")" \
      $(((final_at - last_cycle) / 1000000))
  fi
  local wall_ms=$(((end - start) / 1000000))
  local workload_ms
  workload_ms=$(sed -n 's/^cycle [0-9]*: killed after \([0-9]*\) ms.*/\1/p' "$dir/out.txt" |
    awk '{ s += $1 } END { print s + 0 }')
  local recovery
  recovery=$(tr -d '\n' <"$dir/out.json" | sed -n 's/.*"recovery_ms": {\([^}]*\)}.*/\1/p')
  printf 'wall %d.%03d s, exit status %d; workload %d ms in all; beyond it %.1f ms a cycle\n' \
    $((wall_ms / 1000)) $((wall_ms % 1000)) "$status" "$workload_ms" \
    "$(awk -v w="$wall_ms" -v l="$workload_ms" -v k="$kills" 'BEGIN { print (w - l) / k }')"
  echo "restart to ready (ms): $recovery"
}

bench_run 50 500
bench_run 10 50
