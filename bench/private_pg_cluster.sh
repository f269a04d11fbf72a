# Sourced by the scripts that need PostgreSQL (the benchmarks here, scripts/demo_isolation.sh): a
# private cluster in a directory of the caller's (initdb there, a Unix socket there only; as user
# postgres when run as root), and refserver --postgres on it.
# Env: PG_BIN, the directory of initdb and pg_ctl (default: the newest /usr/lib/postgresql/*/bin).

# Sets pg_bin; returns 1 when it holds no initdb.
find_pg_bin() {
  pg_bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
  [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ]
}

# start_pg_cluster DIR [SERVER_OPTIONS]: initdb into DIR/data and starts the cluster with its
# socket in DIR and no TCP, SERVER_OPTIONS (e.g. "-c fsync=off") added. Sets as_postgres (the
# command prefix that runs a program as the cluster's owner) and conninfo. Returns non-zero when
# initdb or the start fails; their output is in DIR/initdb.log and DIR/pg_ctl.log, and the
# server's in DIR/server.log. Needs pg_bin (find_pg_bin).
start_pg_cluster() {
  local cluster_dir=$1 options=${2:-}
  as_postgres=()
  if [ "$(id -u)" = 0 ]; then
    chown postgres "$cluster_dir"
    as_postgres=(runuser -u postgres --)
  fi
  "${as_postgres[@]}" "$pg_bin/initdb" -D "$cluster_dir/data" -A trust -U postgres --no-sync \
    >"$cluster_dir/initdb.log" 2>&1 || return 1
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$cluster_dir/data" -l "$cluster_dir/server.log" -w -s \
    -o "-k $cluster_dir -c listen_addresses='' $options" start >"$cluster_dir/pg_ctl.log" 2>&1 ||
    return 1
  conninfo="host=$cluster_dir dbname=postgres user=postgres"
}

# stop_pg_cluster DIR: stops the cluster started in DIR, if it runs.
stop_pg_cluster() {
  [ -d "$1/data" ] || return 0
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$1/data" -m fast -w -s stop >/dev/null 2>&1 || true
}

# start_pg_refserver REFSERVER SOCKET: refserver --postgres on the cluster (conninfo) at SOCKET,
# its output into SOCKET.out; sets server_pid and waits up to 5 s for the socket.
start_pg_refserver() {
  "$1" -s "$2" --postgres "$conninfo" >"$2.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do [ -S "$2" ] && break; sleep 0.05; done
}

# start_private_pg_cluster NAME REFSERVER: all of the above in a new temporary directory, with
# fsync off, and both stopped and the directory removed on exit. Sets dir (the directory, which
# the caller may also use), conninfo and socket (refserver's). Exits when no cluster can be had.
start_private_pg_cluster() {
  local name=$1 refserver=$2
  find_pg_bin || { echo "$name: no initdb; install postgresql" >&2; exit 1; }
  dir=$(mktemp -d "/tmp/$name.XXXXXX")
  trap stop_private_pg_cluster EXIT
  if ! start_pg_cluster "$dir" "-c fsync=off"; then
    echo "$name: the private cluster did not start:" >&2
    cat "$dir/initdb.log" "$dir/pg_ctl.log" >&2 2>/dev/null
    exit 1
  fi
  socket="$dir/refserver.sock"
  start_pg_refserver "$refserver" "$socket"
}

stop_private_pg_cluster() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  stop_pg_cluster "$dir"
  rm -rf "$dir"
}
