# Sourced by the benchmarks that need PostgreSQL: starts a private cluster (initdb into a new
# temporary directory, a Unix socket there only, fsync off; as user postgres when run as root)
# and refserver --postgres on it, and stops and removes both on exit.
#   start_private_pg_cluster NAME REFSERVER
# sets dir (the directory, which the caller may also use), conninfo and socket (refserver's).
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin).
start_private_pg_cluster() {
  local name=$1 refserver=$2
  pg_bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
  [ -x "$pg_bin/initdb" ] || { echo "$name: no initdb; install postgresql" >&2; exit 1; }
  dir=$(mktemp -d "/tmp/$name.XXXXXX")
  as_postgres=()
  if [ "$(id -u)" = 0 ]; then
    chown postgres "$dir"
    as_postgres=(runuser -u postgres --)
  fi
  trap stop_private_pg_cluster EXIT
  "${as_postgres[@]}" "$pg_bin/initdb" -D "$dir/data" -A trust -U postgres --no-sync >/dev/null
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-k $dir -c listen_addresses='' -c fsync=off" start
  conninfo="host=$dir dbname=postgres user=postgres"
  socket="$dir/refserver.sock"
  "$refserver" -s "$socket" --postgres "$conninfo" >"$dir/refserver.out" &
  server_pid=$!
  for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
}

stop_private_pg_cluster() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w -s stop 2>/dev/null || true
  rm -rf "$dir"
}
