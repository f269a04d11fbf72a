#pragma once
// tpcc's command line: the command (load, run, check) and its options, parsed into plain data
// without exiting, so that tests can check every option and every refusal.

#include <cstdint>
#include <string>
#include <vector>

#include "tpcc/loader.h"
#include "tpcc/run.h"

namespace tpcc {

enum class Command { HELP, VERSION, LOAD, RUN, CHECK };

// The load's reply time-out when --reply-timeout is not given: a bulk statement (--load-statement)
// loads a whole table, and the index is built over one, in one reply each.
constexpr int64_t LOAD_REPLY_TIMEOUT_MS = 600000;

struct TpccOptions {
  Command command = Command::HELP;
  dbclient::ServerAddress address;
  // --warehouses of every command: the load's is DEFAULT_WAREHOUSES when not given (the parse
  // sets it), a run's or a check's WAREHOUSES_NOT_GIVEN (resolve_warehouses: all the server holds).
  int warehouses = WAREHOUSES_NOT_GIVEN;
  int part = 0;  // --part K/N of load and run: K and N; 0: not given
  int parts = 0;
  SqlMode mode = SqlMode::STANDARD;
  ReplyRules rules;
  bool plain_replies = false;
  std::string separator = "|";
  // load
  std::string data_dir = "../src/test/performance_test/table_data/";
  std::string schema_file;
  std::string load_statement;
  int batch_rows = DEFAULT_BATCH_ROWS;
  size_t max_statement_bytes = REFSERVER_STATEMENT_BYTES;
  int jobs = 1;
  bool schema_only = false;
  // run
  RunOptions run;
  std::string json_file;
  std::string report_file;
  bool check_after_run = false;
};

extern const char* const TPCC_USAGE;

// Parses argv[1..argc-1]. Fails with one line ("tpcc: ...") for a bad command line.
common::Status parse_tpcc_options(int argc, const char* const* argv, TpccOptions& options);

}  // namespace tpcc
