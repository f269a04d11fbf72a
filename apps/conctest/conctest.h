#pragma once
// The conctest run: one concurrency test case from the command line to the reply log.

namespace conctest {

// Runs `conctest [-s SOCKET_PATH] [-h HOST] [-p PORT] TEST_CASE OUTPUT_FILE` and returns the exit
// status: 0 after a complete run; 1 after the usage message for missing operands, an unopenable
// output file, a case file that cannot be read or is malformed (nothing is sent), or a reply log
// that cannot be written; 2 after one line for a bad command line (an unknown option, an option
// without its value, a -p that is not a port 1 to 65535, a bad -w, options that do not go together,
// a third operand). A failed connection and a failed send end the process with status 1 from inside
// the call (the client library's behaviour). Every run goes through the run engine (case_run.h):
// the default run, the parsed case run straight through it on the client library's connections,
// with -w MS or -t the waiting run on the poll transport (case_run_command.h; exit status 3 when a
// step was given up, not run, skipped or ended by the server), with --server on a fresh server per
// permutation, and with --judge to the judged run (judge/judged_run.h; exit status 4 when a
// permutation is not serializable); --help and --version print on standard output and return 0.
// Parses the process's options with getopt_long, so call it once per process.
int conctest_main(int argc, char* argv[]);

}  // namespace conctest
