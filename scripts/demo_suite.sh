#!/usr/bin/env bash
# Runs examples/ as a suite with conctest-suite, each case against a fresh refserver, then shows
# what a failing case looks like: the same suite copied to a scratch directory with one expected
# transcript broken on purpose.
# Usage: scripts/demo_suite.sh BUILD_DIR   (a build directory holding refserver and conctest-suite)
# Exits non-zero when the examples suite does not pass; removes the scratch directory.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
suite=$build/suite/conctest-suite
refserver=$build/refserver/refserver
for program in "$suite" "$refserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_suite: $program not found; build first" >&2
    exit 1
  fi
done
server="$refserver -s {socket}"

echo "== conctest-suite: examples/ against a fresh refserver per case"
(cd "$root" && "$suite" --server "$server" -j 4 examples)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/suite-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$root"/examples/*.case "$root"/examples/*.expected "$scratch"/
first=$(ls "$scratch"/*.expected | head -n 1)
# Turn the first reply line that holds a number into a wrong one.
sed -i '0,/^[0-9][0-9]*$/s//999/' "$first"
echo
echo "== the same suite with $(basename "$first") changed on purpose: the case fails with its diff"
set +e
(cd "$scratch" && "$suite" --server "$server" -j 4 .)
status=$?
set -e
echo "(exit status $status)"
