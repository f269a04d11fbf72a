#pragma once
// The command line of conctest-isolation, read into plain data.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "conctest/blocked_probe.h"

namespace isolation {

// The wait of a waiting step when -w is not given: well above a prompt reply on a busy machine,
// and well below PostgreSQL's default deadlock_timeout of one second times the give-up factor.
constexpr int64_t DEFAULT_ISOLATION_WAIT_MS = 500;

struct IsolationOptions {
  std::string socket_path;         // -s: every case to this Unix-domain socket
  std::string host = "127.0.0.1";  // -h, used when neither -s nor --server is given
  int port = 8765;                 // -p
  std::string server_command;      // --server: a fresh server per run and replay; may be empty
  int64_t wait_ms = DEFAULT_ISOLATION_WAIT_MS;  // -w
  std::string begin = "begin";                  // --begin: each session's transaction start
  std::vector<std::string> error_prefixes;      // --error-prefix; empty: the judge's default
  std::vector<std::string> final_sqls;          // --final, repeatable: the judge's final reads
  conctest::BlockedProbeStatements probe;       // --blocked, --session-id; empty: waits by time
  std::string catalogue;                        // --catalogue; empty: the default directory
  std::string json_path;                        // --json; empty when not given
  bool verbose = false;                         // -v
  bool reuse_tables = false;                    // --reuse-tables: run where conctest_test exists
};

enum class IsolationParse {
  RUN,      // options are complete; run the catalogue
  HELP,     // --help: print isolation_usage() and exit 0
  VERSION,  // --version: print the version line and exit 0
};

// Reads args (without the program name) into options, which must be default-constructed. Accepts
// "-x VALUE", "-xVALUE", "--long VALUE" and "--long=VALUE". -s, -h/-p and --server exclude one
// another; --server's command must hold {socket}; -p is 1 to 65535, -w 0 to conctest's
// MAX_WAIT_MS; --begin and --error-prefix may not be empty; --blocked and --session-id as
// conctest takes them (probe_statements: `--blocked postgres` is the preset). No operands. Fails,
// saying why, on a bad command line; else sets outcome.
common::Status parse_isolation_options(const std::vector<std::string>& args,
                                       IsolationOptions& options, IsolationParse& outcome);

// The usage text printed by --help: every option, how the catalogue is found, the output and the
// exit statuses.
std::string isolation_usage();

}  // namespace isolation
