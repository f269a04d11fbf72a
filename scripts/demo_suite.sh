#!/usr/bin/env bash
# Runs examples/ as a suite with conctest-suite, each case against a fresh refserver, then shows
# what a failing case looks like: the same suite copied to a scratch directory with one expected
# transcript broken on purpose. Prints one line for each of the two runs (see demo_lib.sh); their
# full output, the failing case's diff included, is in BUILD_DIR/demo/suite.log and
# suite_broken.log.
# Usage: scripts/demo_suite.sh BUILD_DIR   (a build directory holding refserver and conctest-suite)
# Exits non-zero when the examples suite does not pass, or when the broken one does; removes the
# scratch directory.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/demo_lib.sh"
demo_logs "$build"
suite=$build/suite/conctest-suite
refserver=$build/refserver/refserver
for program in "$suite" "$refserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_suite: $program not found; build first" >&2
    exit 1
  fi
done
server="$refserver -s {socket}"

demo_run "conctest-suite examples/, a fresh refserver per case" "$demo_dir/suite.log" \
  "$suite" --server "$server" -j 4 "$root/examples"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/suite-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$root"/examples/*.case "$root"/examples/*.expected "$scratch"/
first=$(ls "$scratch"/*.expected | head -n 1)
# Turn the first reply line that holds a number into a wrong one.
sed -i '0,/^[0-9][0-9]*$/s//999/' "$first"
log=$demo_dir/suite_broken.log
name="conctest-suite, $(basename "$first") broken on purpose"
status=0
(cd "$scratch" && "$suite" --server "$server" -j 4 .) >"$log" 2>&1 || status=$?
failing=$(grep '^FAIL ' "$log" | cut -d' ' -f2 | paste -sd' ' || true)
if [ "$status" -ne 1 ] || [ "$failing" != "$(basename "$first" .expected)" ]; then
  echo "demo_suite: expected $(basename "$first" .expected) alone to fail, with exit status 1" >>"$log"
  demo_fail "$name" "$((status == 0 ? 1 : status))" "$log"
fi
demo_say "$name" "FAIL $failing with its diff and exit status 1, as it should" "$log"
