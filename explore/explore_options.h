#pragma once
// The command line of conctest-explore, read into plain data.

#include <cstdint>
#include <string>
#include <vector>

#include "common/option_reader.h"
#include "common/status.h"
#include "conctest/blocked_probe.h"
#include "explore/case_generator.h"

namespace explore {

struct ExploreOptions {
  std::string socket_path;         // -s: every run on this Unix-domain socket
  std::string host = "127.0.0.1";  // -h, used when neither -s nor --server is given
  int port = 8765;                 // -p
  std::string server_command;      // --server: a fresh server per run and replay; "" when not given
  int64_t wait_ms = 200;           // -w
  std::string session_id;          // --session-id, as given
  std::string blocked;             // --blocked, as given
  conctest::BlockedProbeStatements probe;   // what the two make: both empty without --blocked
  std::vector<std::string> error_prefixes;  // --error-prefix, repeatable; empty: the judge's own
  std::vector<std::string> final_sqls;      // --final, repeatable: the judge's final reads
  CaseShape shape;                          // --sessions, --steps, --rows, --begin
  bool seed_given = false;                  // --seed
  uint64_t seed = 0;
  int64_t runs = 1000;                    // --runs; with --time alone, MAX_EXPLORE_RUNS
  int64_t time_limit_s = -1;              // --time; -1 when not given
  int jobs = 1;                           // -j
  std::string out_dir = "explore-found";  // --out
  bool reuse_tables = false;              // --reuse-tables: run where conctest_explore_t exists
};

// The placeholder in a --server command for the number (1 to -j's N) of the thread whose runs the
// server serves, so that servers on one backing store (refserver --postgres on one cluster) can
// each have a database of their own.
constexpr const char* JOB_PLACEHOLDER = "{job}";

// command with every JOB_PLACEHOLDER replaced by job.
std::string command_for_job(const std::string& command, int job);

// The most runs --runs takes, and the runs of a --time without --runs.
constexpr int64_t MAX_EXPLORE_RUNS = 1'000'000'000;

// Reads args (without the program name) into options, which must be default-constructed.
// Accepts "-x VALUE", "-xVALUE", "--long VALUE" and "--long=VALUE"; there are no operands. -s,
// -h/-p and --server exclude one another; --server's command must hold {socket}; -j above 1
// needs --server (runs on one server would share the table conctest_explore_t); --blocked and
// --session-id make probe as conctest's probe_statements does; numbers are plain decimals within
// the limits that explore_usage() gives. Fails, saying why, on a bad command line; else sets
// outcome.
common::Status parse_explore_options(const std::vector<std::string>& args, ExploreOptions& options,
                                     common::CommandLineRequest& outcome);

// The text of --help: every option, its default and the exit statuses.
std::string explore_usage();
// "conctest-explore VERSION\n".
std::string explore_version_line();

}  // namespace explore
