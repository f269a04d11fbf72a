#pragma once
// The command line of conctest-crash, read into plain data.

#include <cstdint>
#include <string>
#include <vector>

#include "common/option_reader.h"
#include "common/status.h"

namespace crash {

struct CrashOptions {
  std::string server_command;  // --server, with {socket} and {dir}
  int64_t kills = 100;         // --kills
  int clients = 4;             // --clients
  int64_t min_ms = 50;         // --min-ms: the shortest workload before a kill
  int64_t max_ms = 500;        // --max-ms: the longest
  bool seed_given = false;     // --seed
  uint64_t seed = 0;
  int64_t recovery_timeout_s = 30;  // --recovery-timeout
  bool basic_sql = false;           // --sql basic
  bool keep = false;                // --keep: leave {dir} at the end
  bool power_loss = false;          // --power-loss
  bool torn = false;                // --torn (with --power-loss)
  std::string json_path;            // --json; "" when not given
};

// The placeholder in a --server command for the data directory kept across restarts.
constexpr const char* DIR_PLACEHOLDER = "{dir}";

// The limits of the numbers the options take.
constexpr int64_t MAX_KILLS = 1'000'000;
constexpr int MAX_CLIENTS = 64;  // ids leave room for 1,000; 64 sessions are plenty
constexpr int64_t MAX_WORKLOAD_MS = 600'000;
constexpr int64_t MAX_RECOVERY_TIMEOUT_S = 3600;

// Reads args (without the program name) into options, which must be default-constructed. There
// are no operands; --server is required and must hold {dir} and {socket} or {port}; --min-ms may
// not exceed --max-ms; --torn needs --power-loss; --sql is standard or basic. Fails, saying why, on
// a bad command line; else sets outcome.
common::Status parse_crash_options(const std::vector<std::string>& args, CrashOptions& options,
                                   common::CommandLineRequest& outcome);

// command with every {dir} replaced by directory.
std::string substitute_dir(const std::string& command, const std::string& directory);

// The text of --help.
std::string crash_usage();

// "conctest-crash VERSION".
std::string crash_version_line();

}  // namespace crash
