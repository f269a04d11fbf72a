#!/usr/bin/env bash
# Times conctest-suite with a fresh refserver per case (--server) on COPIES copies of the example
# cases, at -j 1 and at -j JOBS, in alternating rounds, and prints the median wall time per case,
# and -j 1's time over -j JOBS's. With BASE_BUILD set, a second build (say, of main) runs in the
# same rounds, each run beside this one's, and the medians of the per-round ratios are printed.
# Usage: bench/suite_case_bench.sh [build-dir] [rounds] [copies] [jobs]
#        (defaults: build, 5, 6 (36 cases), 8)
# Env: BENCH_LAUNCHER, a command the suite runs under (e.g. "taskset -c 0-7" for eight cores);
#      BASE_BUILD, the build directory to compare with.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
copies=${3:-6}
jobs=${4:-8}
builds=("$build")
[ -n "${BASE_BUILD:-}" ] && builds+=("$(cd "$BASE_BUILD" && pwd)")
for b in "${builds[@]}"; do
  for program in suite/conctest-suite refserver/refserver; do
    [ -x "$b/$program" ] || { echo "suite_case_bench: no $b/$program; build first" >&2; exit 1; }
  done
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/suite_case_bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cases=0
for copy in $(seq "$copies"); do
  for c in "$here"/examples/*.case; do
    name=$(basename "$c" .case)
    cp "$c" "$scratch/${name}_$copy.case"
    cp "$here/examples/$name.expected" "$scratch/${name}_$copy.expected"
    cases=$((cases + 1))
  done
done

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Prints the wall time in seconds of one suite run of build $1 with -j $2; fails when a case fails.
run_suite() {
  local start end
  start=$(date +%s.%N)
  ${BENCH_LAUNCHER:-} "$1/suite/conctest-suite" -j "$2" \
    --server "$1/refserver/refserver -s {socket}" "$scratch" >"$scratch/report" 2>&1 || {
    cat "$scratch/report" >&2
    echo "suite_case_bench: the suite failed with $1" >&2
    exit 1
  }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

declare -A walls
for round in $(seq "$rounds"); do
  line="round $round:"
  for index in "${!builds[@]}"; do
    for j in 1 "$jobs"; do
      wall=$(run_suite "${builds[$index]}" "$j")
      walls[$index,$j]+="$wall "
      line+=$(printf ' %s -j %d %.1f ms/case;' "$([ "$index" = 0 ] && echo this || echo base)" "$j" \
        "$(echo "$wall * 1000 / $cases" | bc -l)")
    done
  done
  echo "$line"
done

echo "cases per run: $cases; cores available: $(${BENCH_LAUNCHER:-} nproc)"
for index in "${!builds[@]}"; do
  label=$([ "$index" = 0 ] && echo "this build" || echo "base build")
  one=$(printf '%s\n' ${walls[$index,1]} | median)
  many=$(printf '%s\n' ${walls[$index,$jobs]} | median)
  printf '%s (%s): median -j 1 %.1f ms/case, -j %d %.1f ms/case; -j 1 / -j %d = %.2f\n' \
    "$label" "${builds[$index]}" "$(echo "$one * 1000 / $cases" | bc -l)" "$jobs" \
    "$(echo "$many * 1000 / $cases" | bc -l)" "$jobs" "$(echo "$one / $many" | bc -l)"
done
if [ "${#builds[@]}" = 2 ]; then
  for j in 1 "$jobs"; do
    read -ra mine <<<"${walls[0,$j]}"
    read -ra base <<<"${walls[1,$j]}"
    ratios=$(for i in "${!mine[@]}"; do echo "${mine[$i]} / ${base[$i]}" | bc -l; done | median)
    printf -- '-j %d: median per-round ratio this / base = %.2f\n' "$j" "$ratios"
  done
fi
