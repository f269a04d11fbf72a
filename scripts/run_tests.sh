#!/usr/bin/env bash
# Runs CTest in a build directory and keeps its full output in BUILD_DIR/test.log, showing only a
# progress line, the output of every failed test, and CTest's closing summary.
# Usage: scripts/run_tests.sh BUILD_DIR [CTEST_ARGUMENTS...]
# On a terminal the progress line is rewritten in place ("[12/446] name"); elsewhere it is printed
# once. The summary is CTest's own, from its "N% tests passed, N tests failed out of N" line on.
# The exit status is CTest's: non-zero when a test failed.
set -uo pipefail
build=${1:?usage: run_tests.sh BUILD_DIR [CTEST_ARGUMENTS...]}
shift
log=$build/test.log

# A status line of CTest's: "  12/446 Test  #40: name ....   Passed    0.01 sec".
status_line='^ *([0-9]+)/([0-9]+) +Test +#[0-9]+: +([^ ]+)'
# Its end for a test that passed, or that did not run by design (skipped, disabled).
passed_line='[ *](Passed|Skipped|Not Run \(Disabled\)) +[0-9.]+ sec$'

on_terminal=false
[[ -t 1 ]] && on_terminal=true
$on_terminal || echo "ctest: running the tests of $build (log: $log)"

in_failure=false in_summary=false
cd "$build" || exit 1
ctest --output-on-failure "$@" 2>&1 | tee test.log | {
  while IFS= read -r line; do
    if $in_summary; then
      printf '%s\n' "$line"
      continue
    fi
    if [[ $line =~ ^[0-9]+%\ tests\ passed ]]; then
      $on_terminal && printf '\r\033[K'
      in_summary=true
      printf '%s\n' "$line"
      continue
    fi
    if [[ $line =~ $status_line ]]; then
      done_count=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]} name=${BASH_REMATCH[3]}
      in_failure=false
      if [[ ! $line =~ $passed_line ]]; then
        $on_terminal && printf '\r\033[K'
        printf '%s\n' "$line" | tr -s '.'
        in_failure=true
      elif $on_terminal; then
        printf '\r\033[K[%s/%s] %.100s' "$done_count" "$total" "$name"
      fi
      continue
    fi
    # A failed test's output runs from its status line to the next "Start" or status line.
    if [[ $line =~ ^\ +Start\ +[0-9]+: ]]; then
      in_failure=false
    elif $in_failure; then
      printf '%s\n' "$line"
    fi
  done
}
status=${PIPESTATUS[0]}
[[ $status -eq 0 ]] || echo "ctest: tests failed (full output: $log)" >&2
exit "$status"
