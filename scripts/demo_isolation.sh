#!/usr/bin/env bash
# Runs the anomaly catalogue with conctest-isolation against refserver (SQLite), then, where a
# private PostgreSQL cluster can be started, against refserver --postgres at read committed,
# repeatable read and serializable.
# Usage: scripts/demo_isolation.sh BUILD_DIR   (a build directory holding refserver and
# conctest-isolation)
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin).
# Exits non-zero when a run of conctest-isolation fails; a cluster that cannot be started only
# skips the PostgreSQL part, with one line saying so. Stops and removes everything it started.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
isolation=$build/isolation/conctest-isolation
refserver=$build/refserver/refserver
for program in "$isolation" "$refserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_isolation: $program not found; build first" >&2
    exit 1
  fi
done

echo "== conctest-isolation: the anomaly catalogue against refserver (SQLite), a fresh server per run"
"$isolation" --server "$refserver -s {socket}"

. "$(dirname "$0")/../bench/private_pg_cluster.sh"
if ! find_pg_bin; then
  echo "(PostgreSQL part skipped: no initdb found; install the package postgresql)"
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
  echo "(PostgreSQL part skipped: the private cluster did not start)"
  exit 0
fi
start_pg_refserver "$refserver" "$dir/refserver.sock"

for level in "read committed" "repeatable read" "serializable"; do
  begin="begin isolation level $level"
  echo
  echo "== conctest-isolation --begin '$begin': refserver --postgres on a private cluster"
  "$isolation" -s "$dir/refserver.sock" --begin "$begin"
done
