#!/usr/bin/env bash
# Plays the statement scripts of examples/scripts/ with the dbclient program against a fresh
# refserver each, comparing each transcript with examples/scripts/NAME.expected. Prints one line
# per script (see demo_lib.sh); the transcript, and the diff where it differs, is in
# BUILD_DIR/demo/dbclient_NAME.log.
# Usage: scripts/demo_dbclient.sh BUILD_DIR   (a build directory holding refserver and dbclient)
# Exits non-zero when a transcript differs or a play fails; removes its scratch directory.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/demo_lib.sh"
demo_logs "$build"
dbclient=$build/dbclient_program/dbclient
refserver=$build/refserver/refserver
for program in "$dbclient" "$refserver"; do
  if [ ! -x "$program" ]; then
    echo "demo_dbclient: $program not found; build first" >&2
    exit 1
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dbclient-demo-XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

failed=0
for script in "$root"/examples/scripts/*.sql; do
  name=$(basename "$script" .sql)
  expected=$root/examples/scripts/$name.expected
  log=$demo_dir/dbclient_$name.log
  "$refserver" -s "$scratch/rs.sock" >"$scratch/refserver.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 200); do [ -S "$scratch/rs.sock" ] && break; sleep 0.05; done
  status=0
  "$dbclient" -s "$scratch/rs.sock" --expected "$expected" --record "$scratch/transcript" \
    "$script" >"$scratch/diff" 2>&1 || status=$?
  kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  server_pid=
  rm -f "$scratch/rs.sock"
  cat "$scratch/transcript" "$scratch/diff" >"$log" 2>/dev/null || true
  statements=$(grep -c '' "$script" || true)
  case $status in
    0) demo_say "dbclient examples/scripts/$name.sql" \
         "$statements statements, transcript same as $name.expected" "$log" ;;
    1) demo_say "dbclient examples/scripts/$name.sql" "transcript DIFFERS from $name.expected" \
         "$log"
       failed=1 ;;
    *) demo_fail "dbclient examples/scripts/$name.sql" "$status" "$log" || failed=1 ;;
  esac
done
exit "$failed"
