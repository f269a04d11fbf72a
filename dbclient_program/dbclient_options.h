#pragma once
// The command line of the dbclient program, read into plain data.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"

namespace dbclient_program {

// The longest -w: an hour, as conctest takes it.
constexpr int64_t MAX_WAIT_MS = 3'600'000;

struct DbclientOptions {
  std::string socket_path;           // -s: the Unix-domain socket; empty: TCP to host:port
  std::string host = "127.0.0.1";    // -h
  int port = 8765;                   // -p
  int64_t wait_ms = -1;              // -w: the longest wait for one reply; -1: without limit
  std::string expected_path;         // --expected: compare the transcript with this file
  std::string record_path;           // --record: write the transcript to this file
  std::vector<std::string> scripts;  // the operands, played in order
};

enum class DbclientParse {
  RUN,      // options are complete; play the scripts
  HELP,     // --help: print dbclient_usage() and exit 0
  VERSION,  // --version: print the version line and exit 0
};

// Reads args (without the program name) into options, which must be default-constructed. Accepts
// "-x VALUE", "-xVALUE", "--long VALUE" and "--long=VALUE", operands anywhere and after "--". -s
// and -h/-p exclude one another; -s may not be empty, -p is 1 to 65535, -w 0 to MAX_WAIT_MS;
// --expected and --record may not be empty; at least one script. Fails, saying why, on a bad
// command line; else sets outcome.
common::Status parse_dbclient_options(const std::vector<std::string>& args,
                                      DbclientOptions& options, DbclientParse& outcome);

// The usage text printed by --help: every option, the operands, the output and the exit
// statuses.
std::string dbclient_usage();

}  // namespace dbclient_program
