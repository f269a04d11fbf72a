#!/usr/bin/env bash
# Times a full datagen run against literal_datagen, the plain iostreams-and-rand() yardstick,
# and checks that both write the same nine tables (date-time columns aside).
#
# Usage: bench/datagen_bench.sh [BUILD_DIR]      (default: build)
# Env:   DATAGEN_RUNS (default 3), LITERAL_RUNS (default 1; a literal run takes about two
#        minutes), BENCH_TMP (parent of the scratch directories, default $TMPDIR or /tmp),
#        DATAGEN_LAUNCHER (a command datagen runs under, e.g. "taskset -c 0" for one core).
# Each program writes about 3.2 GB into its own scratch directory; both are removed at the
# end, also on failure or interrupt. Runs alternate between the two programs.
set -euo pipefail

build=${1:-build}
datagen_runs=${DATAGEN_RUNS:-3}
literal_runs=${LITERAL_RUNS:-1}
tables=(warehouse district customer history new_orders orders order_line item stock)
stamped=" customer history orders order_line "

fail() {
  echo "datagen_bench: $*" >&2
  exit 1
}

for n in "$datagen_runs" "$literal_runs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || fail "run counts must be positive integers, got '$n'"
done
[[ -x /usr/bin/time ]] || fail "/usr/bin/time is missing (Debian package: time)"
[[ -x $build/generator/datagen ]] || fail "no datagen in $build/generator (build target datagen)"
[[ -x $build/bench/literal_datagen ]] ||
  fail "no literal_datagen in $build/bench (build target literal_datagen)"
datagen=$(realpath "$build/generator/datagen")
literal=$(realpath "$build/bench/literal_datagen")

scratch=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/datagen_bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

free_kb=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
((free_kb > 7 * 1024 * 1024)) || fail "need about 7 GB free under $scratch, have $((free_kb / 1024)) MB"

for name in datagen literal; do
  mkdir -p "$scratch/$name/run" "$scratch/$name/src/test/performance_test/table_data"
done

# run_once NAME BINARY: one full run from NAME's run/ directory into a fresh table data
# directory; appends "wall cpu peak_kb" to $scratch/NAME.times.
run_once() {
  local name=$1 binary=$2 dir=$scratch/$1 launcher=
  [ "$name" = datagen ] && launcher=${DATAGEN_LAUNCHER:-}
  rm -f "$dir"/src/test/performance_test/table_data/*.csv
  sync
  if ! (cd "$dir/run" && /usr/bin/time -f '%e %U %S %M' -o "$dir/time.out" $launcher "$binary"); then
    fail "$name exited with a failure status"
  fi
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$dir/time.out" >>"$scratch/$name.times"
}

# median COLUMN FILE: the median of one column of a times file.
median() {
  sort -n -k"$1","$1" "$2" | awk -v c="$1" '{ v[NR] = $c }
    END { if (NR % 2) printf "%.2f", v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# peak COLUMN FILE: the largest value of one column.
peak() { awk -v c="$1" '$c > m { m = $c } END { print m }' "$2"; }

runs=$((datagen_runs > literal_runs ? datagen_runs : literal_runs))
for ((i = 1; i <= runs; i++)); do
  if ((i <= datagen_runs)); then
    run_once datagen "$datagen"
    echo "run $i datagen:         $(tail -n 1 "$scratch/datagen.times" | awk '{ printf "wall %s s, cpu %s s, peak %d KiB", $1, $2, $3 }')"
  fi
  if ((i <= literal_runs)); then
    run_once literal "$literal"
    echo "run $i literal_datagen: $(tail -n 1 "$scratch/literal.times" | awk '{ printf "wall %s s, cpu %s s, peak %d KiB", $1, $2, $3 }')"
  fi
done

echo
printf '%-16s %5s %14s %14s %14s\n' program runs "wall median s" "cpu median s" "peak RSS MiB"
for name in datagen literal; do
  t=$scratch/$name.times
  label=$name
  [[ $name == literal ]] && label=literal_datagen
  printf '%-16s %5d %14s %14s %14.1f\n' "$label" "$(wc -l <"$t")" "$(median 1 "$t")" \
    "$(median 2 "$t")" "$(awk -v k="$(peak 3 "$t")" 'BEGIN { print k / 1024 }')"
done
awk -v d="$(median 1 "$scratch/datagen.times")" -v l="$(median 1 "$scratch/literal.times")" \
  'BEGIN { if (d > 0) printf "speed ratio literal/datagen (wall medians): %.1fx\n", l / d;
           else print "speed ratio literal/datagen: datagen too fast to time" }'

# The stamps are the only columns that may differ; mask them in the four stamped tables and
# compare the other five tables byte for byte.
mask() { LC_ALL=C sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/T/g' "$1"; }
for table in "${tables[@]}"; do
  a=$scratch/datagen/src/test/performance_test/table_data/$table.csv
  b=$scratch/literal/src/test/performance_test/table_data/$table.csv
  [[ -f $a && -f $b ]] || fail "$table.csv is missing from one of the outputs"
  if [[ $stamped == *" $table "* ]]; then
    cmp -s <(mask "$a") <(mask "$b") || fail "outputs differ: first differing file $table.csv"
  else
    cmp -s "$a" "$b" || fail "outputs differ: first differing file $table.csv"
  fi
done
echo "outputs identical (date-time columns aside)"
