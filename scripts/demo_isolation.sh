#!/usr/bin/env bash
# Runs the anomaly catalogue with conctest-isolation against refserver (SQLite), then, where a
# private PostgreSQL cluster can be started, against refserver --postgres at read committed,
# repeatable read and serializable.
# Usage: scripts/demo_isolation.sh BUILD_DIR   (a build directory holding refserver and
# conctest-isolation)
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin).
# Prints one line per run (see demo_lib.sh): the anomalies allowed and the verdict; the full table
# is in BUILD_DIR/demo/isolation_*.log. Exits non-zero when a run of conctest-isolation fails; a
# cluster that cannot be started only skips the PostgreSQL part, with one line saying so. Stops
# and removes everything it started.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
. "$(dirname "$0")/demo_lib.sh"
demo_logs "$build"
isolation=$build/isolation/conctest-isolation
refserver=$build/refserver/refserver
for program in "$isolation" "$refserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_isolation: $program not found; build first" >&2
    exit 1
  fi
done

# isolation_run NAME LOG ARGUMENTS...: one run of the catalogue and its line: how many anomalies
# the server allowed (and how many were undecided) and the verdict.
isolation_run() {
  local name=$1 log=$2 status=0
  shift 2
  "$isolation" "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || demo_fail "$name" "$status" "$log"
  local summary
  summary=$(awk '$2 == "prevented" || $2 == "ALLOWED" || $2 == "undecided" { all++ }
                 $2 == "ALLOWED" { allowed++ } $2 == "undecided" { undecided++ }
                 END { printf "%d of %d anomalies ALLOWED", allowed, all
                       if (undecided) printf ", %d undecided", undecided }' "$log")
  demo_say "$name" "$summary; $(grep -m1 '^verdict: ' "$log")" "$log"
}

isolation_run "conctest-isolation, refserver (SQLite)" "$demo_dir/isolation_sqlite.log" \
  --server "$refserver -s {socket}"

. "$(dirname "$0")/../bench/private_pg_cluster.sh"
if ! find_pg_bin; then
  echo "conctest-isolation on PostgreSQL: skipped, no initdb found (install the package postgresql)"
  exit 0
fi
dir=$(mktemp -d /tmp/isolation-demo.XXXXXX)
cleanup() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  stop_pg_cluster "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT

if ! start_pg_cluster "$dir"; then
  cat "$dir"/*.log >"$demo_dir/isolation_postgres_cluster.log" 2>/dev/null || true
  demo_say "conctest-isolation on PostgreSQL" "skipped, the private cluster did not start" \
    "$demo_dir/isolation_postgres_cluster.log"
  exit 0
fi
start_pg_refserver "$refserver" "$dir/refserver.sock"

for level in "read committed" "repeatable read" "serializable"; do
  isolation_run "conctest-isolation, refserver --postgres at $level" \
    "$demo_dir/isolation_postgres_${level// /_}.log" \
    -s "$dir/refserver.sock" --begin "begin isolation level $level"
done
