#!/usr/bin/env bash
# Runs conctest on every examples/*.case against refserver: each case's transcript (every
# statement with its reply) is checked against examples/NAME.expected and the raw reply log of the
# default run against examples/NAME.out. Prints one line per case (see demo_lib.sh); the
# transcript, and the diff where it differs, is in BUILD_DIR/demo/conctest_NAME.log.
# Usage: scripts/demo_refserver.sh [--record] BUILD_DIR   (a build directory holding refserver and
#        conctest). With --record, each transcript is written to examples/NAME.expected, not
#        compared (inspect the diff before committing); the .out files are left as they are.
# Each case gets a fresh server and database on a socket in a scratch directory, since the cases
# create the same tables. Exits non-zero when anything fails; removes the scratch directory.
set -euo pipefail

record=0
if [ "${1:-}" = "--record" ]; then
  record=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--record] BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/demo_lib.sh"
demo_logs "$build"
refserver=$build/refserver/refserver
conctest=$build/conctest/conctest
for program in "$refserver" "$conctest"; do
  if [ ! -x "$program" ]; then
    echo "demo_refserver: $program not found; build first" >&2
    exit 1
  fi
done
shopt -s nullglob
cases=("$root"/examples/*.case)
if [ ${#cases[@]} -eq 0 ]; then
  echo "demo_refserver: no test cases in $root/examples" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/refserver-demo-XXXXXX")
socket=$scratch/refserver.sock
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

start_server() {
  "$refserver" -s "$socket" >"$scratch/server.out" 2>"$scratch/server.err" &
  server_pid=$!
  # Ready once it has printed where it listens.
  for _ in $(seq 100); do
    if grep -q "listening on" "$scratch/server.out"; then return 0; fi
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "demo_refserver: refserver did not start:" >&2
  cat "$scratch/server.err" >&2
  return 1
}

stop_server() {
  local status=0
  # A server that already died is reported through its exit status below.
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" || status=$?
  server_pid=
  if [ "$status" -ne 0 ]; then
    echo "demo_refserver: refserver exited with status $status" >&2
    cat "$scratch/server.err" >&2
    return 1
  fi
}

failed=0
for case_file in "${cases[@]}"; do
  name=$(basename "$case_file" .case)
  log=$scratch/$name.out
  transcript=$scratch/$name.expected
  shown=$demo_dir/conctest_$name.log
  about=$(grep -m1 '^#' "$case_file" | sed 's/^# *//' || true)
  echo "examples/$name.case: $about" >"$shown"
  verdict=()

  # The transcript, from a run of its own on a fresh server.
  start_server
  if ! "$conctest" -s "$socket" -t "$case_file" "$transcript" >>"$shown" 2>&1; then
    echo "demo_refserver: conctest -t failed on $case_file" >>"$shown"
    verdict+=("conctest -t FAILED")
    failed=1
  fi
  stop_server
  cat "$transcript" >>"$shown"
  expected=$root/examples/$name.expected
  if [ "$record" -eq 1 ]; then
    cp "$transcript" "$expected"
    verdict+=("recorded as examples/$name.expected")
  elif [ -f "$expected" ] && cmp -s "$transcript" "$expected"; then
    verdict+=("transcript same as .expected")
  elif [ -f "$expected" ]; then
    echo "--- DIFFERS from examples/$name.expected:" >>"$shown"
    diff -u "$expected" "$transcript" >>"$shown" || true
    verdict+=("transcript DIFFERS from examples/$name.expected")
    failed=1
  fi

  # The raw reply log of the default run.
  start_server
  if ! "$conctest" -s "$socket" "$case_file" "$log" >>"$shown" 2>&1; then
    echo "demo_refserver: conctest failed on $case_file" >>"$shown"
    verdict+=("conctest FAILED")
    failed=1
  fi
  stop_server
  raw_expected=$root/examples/$name.out
  if [ -f "$raw_expected" ] && cmp -s "$log" "$raw_expected"; then
    verdict+=("reply log same as .out")
  elif [ -f "$raw_expected" ]; then
    verdict+=("reply log DIFFERS from examples/$name.out")
    failed=1
  fi
  summary=$(printf '%s, ' "${verdict[@]}")
  demo_say "conctest examples/$name.case" "${summary%, }" "$shown"
done
exit "$failed"
