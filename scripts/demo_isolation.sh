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

pg_bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
  echo "(PostgreSQL part skipped: no initdb found; install the package postgresql)"
  exit 0
fi
dir=$(mktemp -d /tmp/isolation-demo.XXXXXX)
as_postgres=()
if [ "$(id -u)" = 0 ]; then
  chown postgres "$dir"
  as_postgres=(runuser -u postgres --)
fi
cleanup() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w -s stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

if ! "${as_postgres[@]}" "$pg_bin/initdb" -D "$dir/data" -A trust -U postgres --no-sync \
  >"$dir/initdb.log" 2>&1 ||
  ! "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-k $dir -c listen_addresses=''" start >"$dir/pg_ctl.log" 2>&1; then
  echo "(PostgreSQL part skipped: the private cluster did not start)"
  exit 0
fi
"$refserver" -s "$dir/refserver.sock" --postgres "host=$dir dbname=postgres user=postgres" \
  >"$dir/refserver.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -S "$dir/refserver.sock" ] && break; sleep 0.05; done

for level in "read committed" "repeatable read" "serializable"; do
  begin="begin isolation level $level"
  echo
  echo "== conctest-isolation --begin '$begin': refserver --postgres on a private cluster"
  "$isolation" -s "$dir/refserver.sock" --begin "$begin"
done
