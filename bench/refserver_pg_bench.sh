#!/usr/bin/env bash
# Starts a private PostgreSQL cluster (initdb into a temporary directory, a Unix socket only, as
# user postgres when run as root), runs refserver --postgres on it, and prints pg_select_bench's
# figures: `select 1` per second through refserver against a plain libpq loop, single client.
# Usage: bench/refserver_pg_bench.sh [build-dir] [statements-per-round] [rounds]
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
statements=${2:-20000}
rounds=${3:-5}
refserver="$build/refserver/refserver"
bench="$build/bench/pg_select_bench"
for program in "$refserver" "$bench"; do
  [ -x "$program" ] || { echo "refserver_pg_bench: no $program; build first" >&2; exit 1; }
done
pg_bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -x "$pg_bin/initdb" ] || { echo "refserver_pg_bench: no initdb; install postgresql" >&2; exit 1; }

dir=$(mktemp -d /tmp/refserver_pg_bench.XXXXXX)
as_postgres=()
if [ "$(id -u)" = 0 ]; then
  chown postgres "$dir"
  as_postgres=(runuser -u postgres --)
fi
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w -s stop 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

"${as_postgres[@]}" "$pg_bin/initdb" -D "$dir/data" -A trust -U postgres --no-sync >/dev/null
"${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
  -o "-k $dir -c listen_addresses=''" start
conninfo="host=$dir dbname=postgres user=postgres"

"$refserver" -s "$dir/refserver.sock" --postgres "$conninfo" >"$dir/refserver.out" &
server_pid=$!
for _ in $(seq 100); do [ -S "$dir/refserver.sock" ] && break; sleep 0.05; done
"$bench" "$dir/refserver.sock" "$conninfo" "$statements" "$rounds"
