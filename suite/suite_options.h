#pragma once
// The command line of conctest-suite, read into plain data.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "conctest/blocked_probe.h"

namespace suite {

struct SuiteOptions {
  std::string socket_path;         // -s: every case to this Unix-domain socket
  std::string host = "127.0.0.1";  // -h, used when neither -s nor --server is given
  int port = 8765;                 // -p
  std::string server_command;      // --server: a fresh server per case; empty when not given
  int64_t wait_ms = -1;            // -w: -1 awaits every reply without limit
  bool record = false;             // --record
  int jobs = 1;                    // -j
  std::string junit_path;          // --junit; empty when not given
  bool judge = false;              // --judge (needs -w): every case judged serializable or not
  std::vector<std::string> error_prefixes;  // --error-prefix (with --judge); empty: the default
  bool ordered = false;                     // --ordered (with --judge)
  std::vector<std::string> final_sqls;      // --final (with --judge), repeatable
  std::vector<std::string> paths;           // case files and directories, as given
  std::string session_id;                   // --session-id, as given
  std::string blocked;                      // --blocked, as given
  conctest::BlockedProbeStatements probe;   // what the two make: both empty without --blocked
};

enum class OptionsOutcome {
  RUN,      // options are complete; run the suite
  HELP,     // --help: print suite_usage() and exit 0
  VERSION,  // --version: print suite_version_line() and exit 0
};

// Reads args (without the program name) into options, which must be default-constructed. Accepts
// "-x VALUE", "-xVALUE", "--long VALUE", "--long=VALUE" and "--" before operands; operands and
// options may be mixed. -s, -h/-p and --server exclude one another; --server's command must hold
// {socket}; numbers are plain decimals (-p 1 to 65535, -w 0 or more, -j 1 or more); --judge needs
// -w, and --error-prefix (not empty, repeatable) and --ordered need --judge; at least one PATH.
// Whether the paths exist is checked later, by case discovery. Fails, saying why, on a bad
// command line; else sets outcome.
common::Status parse_suite_options(const std::vector<std::string>& args, SuiteOptions& options,
                                   OptionsOutcome& outcome);

// The usage text printed by --help: every option, the operands and the exit statuses.
std::string suite_usage();

// The line printed by --version: "conctest-suite VERSION".
std::string suite_version_line();

}  // namespace suite
