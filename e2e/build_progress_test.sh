#!/usr/bin/env bash
# scripts/build_progress.sh on stand-in build commands: one line per part of the tree as the build
# starts compiling there, a closing line when anything was compiled, nothing for a build with
# nothing to do, the whole output in the log, and the command's exit status.
#   build_progress_test.sh BUILD_PROGRESS_SH
# Prints what failed and exits 1.
set -euo pipefail
progress=$1

fail() {
  echo "build_progress_test: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/build_progress_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/build.txt" <<'BUILD'
[  1%] Building CXX object common/CMakeFiles/error_text.dir/error_text.cc.o
[  2%] Building CXX object common/CMakeFiles/whole_file.dir/whole_file.cc.o
[ 10%] Linking CXX static library libcommon.a
[ 40%] Building CXX object refserver/sqlite/CMakeFiles/refserver_sqlite.dir/engine.cc.o
[ 41%] Building CXX object refserver/loop/CMakeFiles/refserver_loop.dir/loop.cc.o
[ 60%] Building C object generator/CMakeFiles/datagen.dir/main.c.o
[100%] Built target datagen
BUILD

out=$("$progress" "$scratch/a.log" cat "$scratch/build.txt") || fail "a build that passed failed"
expected_parts=$'build: common/\nbuild: refserver/\nbuild: generator/'
[[ $out =~ ^"$expected_parts"$'\n'"build: done in "[0-9]+" s (log: $scratch/a.log)"$ ]] ||
  fail "printed:
$out"
cmp -s "$scratch/a.log" "$scratch/build.txt" || fail "the log is not the build's whole output"

out=$("$progress" "$scratch/b.log" echo "[100%] Built target datagen") ||
  fail "a build with nothing to do failed"
[[ -z $out ]] || fail "a build with nothing to do printed: $out"

status=0
out=$("$progress" "$scratch/c.log" sh -c 'cat "$1"; echo "error: no"; exit 5' - "$scratch/build.txt") ||
  status=$?
[[ $status == 5 ]] || fail "a failed build returned $status, not its own 5"
[[ $out == "$expected_parts" ]] || fail "a failed build printed:
$out"
grep -q "^error: no$" "$scratch/c.log" || fail "the failed build's output is not in its log"
