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
. "$(dirname "$0")/private_pg_cluster.sh"
start_private_pg_cluster refserver_pg_bench "$refserver"

"$bench" "$socket" "$conninfo" "$statements" "$rounds"
