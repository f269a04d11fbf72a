#pragma once
// conctest-stress's command line: the server, the shape of the run, the workload and the files
// it writes, or a history file to check without a server.

#include <cstdint>
#include <string>
#include <vector>

#include "common/option_reader.h"
#include "common/status.h"
#include "stress/stress_driver.h"

namespace stress {

// Exit statuses.
constexpr int STRESS_NONE_FOUND = 0;
constexpr int STRESS_COULD_NOT_RUN = 1;
constexpr int STRESS_BAD_COMMAND_LINE = 2;
constexpr int STRESS_UNDECIDED = 3;
constexpr int STRESS_FOUND = 4;

// Bounds of the numbers the options take.
constexpr int MAX_SESSIONS = 256;
constexpr int MAX_KEYS = 100000;
constexpr int MAX_OPS = 100;
constexpr uint64_t MAX_TRANSACTIONS = 100'000'000;
constexpr int64_t MAX_TIME_S = 30 * 24 * 3600;
// A list of this many values, each of up to ten digits, still fits one reply of 8,191 bytes.
constexpr int MAX_APPENDS_PER_KEY = 700;

struct StressOptions {
  DriverSettings driver;       // its address from -s, -h and -p
  std::string server_command;  // --server: a fresh server for the run
  bool seed_given = false;
  std::string check_file;    // --check: no run, this history is checked
  std::string history_file;  // --history
  std::string json_file;     // --json
  std::string out_dir;       // --out
  bool strict = false;
  std::vector<std::string> error_prefixes;  // --error-prefix, in the order given
};

// Reads args (without the program's name) into options. Fails with one line saying what is wrong.
common::Status parse_stress_options(const std::vector<std::string>& args, StressOptions& options,
                                    common::CommandLineRequest& outcome);

std::string stress_usage();
std::string stress_version_line();

}  // namespace stress
