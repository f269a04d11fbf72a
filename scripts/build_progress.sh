#!/usr/bin/env bash
# Runs a build command with its whole output into a log, and shows one progress line per part of
# the tree (a top-level folder) as the build starts compiling in it,
#   build: conctest/
# (CMake's percentages are left out: a parallel build reaches the parts out of their order.)
# then, when anything was compiled, a closing line with the time it took. A build that had
# nothing to compile prints nothing. The exit status is the command's.
# Usage: scripts/build_progress.sh LOG COMMAND...
set -uo pipefail
log=${1:?usage: build_progress.sh LOG COMMAND...}
shift
start_s=$(date +%s)

# A line of the build: "[ 42%] Building CXX object conctest/CMakeFiles/x.dir/y.cc.o".
compile_line='^\[ *([0-9]+)%\] Building [A-Za-z]+ object ([^/ ]+)/'
"$@" 2>&1 | tee "$log" | {
  seen=" "
  while IFS= read -r line; do
    [[ $line =~ $compile_line ]] || continue
    part=${BASH_REMATCH[2]}
    [[ $seen == *" $part "* ]] && continue
    seen="$seen$part "
    printf 'build: %s/\n' "$part"
  done
}
status=${PIPESTATUS[0]}
if [[ $status -eq 0 ]] && grep -Eq "$compile_line" "$log"; then
  echo "build: done in $(($(date +%s) - start_s)) s (log: $log)"
fi
exit "$status"
