# Sourced by scripts/demo.sh and its step scripts: each step of the demo prints one line, what ran,
# its verdict or figure and where its full output is,
#   NAME: SUMMARY (LOG)
# and keeps that full output in BUILD_DIR/demo/, which stays after the demo.

# demo_logs BUILD_DIR: sets demo_dir to BUILD_DIR/demo, made if absent.
demo_logs() {
  demo_dir=$1/demo
  mkdir -p "$demo_dir"
}

# demo_shown PATH: PATH relative to the working directory when it lies below it, else as it is.
demo_shown() {
  case $1 in
    "$PWD"/*) printf '%s' "${1#"$PWD"/}" ;;
    *) printf '%s' "$1" ;;
  esac
}

# demo_say NAME SUMMARY LOG: the step's line.
demo_say() {
  printf '%s: %s (%s)\n' "$1" "$2" "$(demo_shown "$3")"
}

# demo_last_line LOG: the last line of LOG that is not empty.
demo_last_line() {
  awk 'NF { last = $0 } END { print last }' "$1"
}

# demo_fail NAME STATUS LOG: the line of a step that failed, then the end of its output on
# standard error; returns STATUS.
demo_fail() {
  demo_say "$1" "FAILED with exit status $2" "$3"
  echo "--- the last lines of $(demo_shown "$3"):" >&2
  tail -n 15 "$3" >&2
  return "$2"
}

# demo_run NAME LOG COMMAND...: runs COMMAND with its standard output and error into LOG. When it
# succeeds, prints NAME's line with the last line of its output as the summary and returns 0;
# else prints the failure (demo_fail) and returns its exit status.
demo_run() {
  local name=$1 log=$2 status=0
  shift 2
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    demo_fail "$name" "$status" "$log"
    return
  fi
  demo_say "$name" "$(demo_last_line "$log")" "$log"
}
