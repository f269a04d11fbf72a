#!/usr/bin/env bash
# The demo's steps print one line each, "NAME: SUMMARY (LOG)", with their full output in LOG:
# scripts/demo_lib.sh on commands that pass and fail, and the step scripts of the demo that need
# no more than refserver (demo_dbclient.sh, demo_refserver.sh, demo_suite.sh), run on a copy of
# scripts/ and examples/ against the programs of BUILD_DIR, as checked in and with an expected
# file broken on purpose.
#   demo_steps_test.sh SOURCE_DIR BUILD_DIR
# Prints what failed and exits 1.
set -euo pipefail
source_dir=$1 build=$2

fail() {
  echo "demo_steps_test: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/demo_steps_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A tree of its own (the scripts find examples/ beside them) and a build directory of its own
# (the logs go to its demo/), with the built programs linked in.
mkdir -p "$scratch/tree" "$scratch/build"
cp -r "$source_dir/scripts" "$source_dir/examples" "$scratch/tree/"
for part in refserver conctest suite dbclient_program; do
  ln -s "$build/$part" "$scratch/build/$part"
done
cd "$scratch"

# Every line of $1 is a step's line whose log exists and is not empty; there are $2 of them.
check_lines() {
  local output=$1 count=$2 line log
  [[ $(grep -c '' <<<"$output") == "$count" ]] || fail "not $count lines:
$output"
  while IFS= read -r line; do
    [[ $line =~ ^[^:]+:\ .+\ \((build/demo/[^\ ]+\.log)\)$ ]] || fail "not a step's line: '$line'"
    log=${BASH_REMATCH[1]}
    [[ -s $log ]] || fail "no output in $log, named by '$line'"
  done <<<"$output"
}

# demo_lib.sh: the last line of a command's output as the summary, or its failure.
(
  . tree/scripts/demo_lib.sh
  demo_logs build
  out=$(demo_run "a step" "$demo_dir/a.log" sh -c 'echo first; echo last; echo')
  [[ $out == "a step: last (build/demo/a.log)" ]] || fail "demo_run printed '$out'"
  status=0
  out=$(demo_run "a failing step" "$demo_dir/b.log" sh -c 'echo why; exit 3' 2>"$scratch/err") ||
    status=$?
  [[ $status == 3 ]] || fail "demo_run of a failing command returned $status"
  [[ $out == "a failing step: FAILED with exit status 3 (build/demo/b.log)" ]] ||
    fail "demo_run printed '$out' for a failing command"
  grep -qx why "$scratch/err" || fail "demo_run did not show the failing command's output"
)

cases=$(ls tree/examples/*.case | wc -l)
scripts=$(ls tree/examples/scripts/*.sql | wc -l)
out=$(tree/scripts/demo_dbclient.sh build) || fail "demo_dbclient.sh failed: $out"
check_lines "$out" "$scripts"
grep -q "transcript same as accounts.expected" <<<"$out" || fail "demo_dbclient.sh said: $out"
out=$(tree/scripts/demo_refserver.sh build) || fail "demo_refserver.sh failed: $out"
check_lines "$out" "$cases"
out=$(tree/scripts/demo_suite.sh build) || fail "demo_suite.sh failed: $out"
check_lines "$out" 2

# The same steps with an expected reply changed: each says so on its line and fails.
sed -i 's/^150$/151/' tree/examples/scripts/accounts.expected
sed -i '0,/^100$/s//101/' tree/examples/dirty_read.expected
for step in demo_dbclient demo_refserver demo_suite; do
  status=0
  out=$(tree/scripts/$step.sh build 2>/dev/null) || status=$?
  [[ $status != 0 ]] || fail "$step.sh passed with a broken expected file: $out"
  grep -Eq "DIFFERS|FAILED" <<<"$out" || fail "$step.sh did not say what differs: $out"
done
