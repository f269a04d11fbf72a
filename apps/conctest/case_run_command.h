#pragma once
// The conctest program's waiting and transcript runs (options -w and -t), from the parsed command
// line to the output file, and the program's usage and version texts.

#include <optional>
#include <string>

#include "common/status.h"
#include "conctest/case_run.h"
#include "conctest/run_options.h"
#include "judge/judged_run.h"

namespace conctest {

struct CaseRunCommand {
  CaseRunOptions run;          // the server and the wait (-w; -1 without it)
  bool transcript = false;     // -t: a transcript instead of the raw reply log
  std::string server_command;  // --server: a fresh server per permutation (and per replay)
  std::optional<judge::JudgeOptions> judge;  // --judge (needs -w and -t), with its options
  std::string begin;  // --begin: put in place of every session's plain `begin`; "": none
  std::string case_path;
  std::string output_path;
};

// Opens and truncates the output file, reads the case, runs it with run_case (the transcript, or
// with -w alone the replies in the order their steps are reported) or, with judge, with
// run_and_judge_case, every piece written to the file as it comes, and closes the file. With a
// server command each permutation runs on a fresh server, and SIGINT or SIGTERM stops every server
// started before the process ends. Failures are one line on standard error. Returns the exit
// status: RUN_COMPLETE, RUN_INCOMPLETE, RUN_NOT_SERIALIZABLE, or RUN_FAILED (output that cannot be
// opened or written, a case that cannot be read or is malformed or cannot be judged on one
// server, a connection that cannot be opened, a server that cannot be started).
int run_case_command(const CaseRunCommand& command);

// The exit status of a bad command line (an unknown option, a missing or bad option value).
// Missing operands give status 1, the status callers of conctest rely on.
constexpr int EXIT_BAD_COMMAND_LINE = 2;

// The text of --help (every option, both operands, the exit statuses) and of --version.
extern const char* const CONCTEST_USAGE;
std::string conctest_version_line();

// Writes text on standard output; false, after a line on standard error, when it cannot.
bool print_to_standard_output(const std::string& text);

}  // namespace conctest
