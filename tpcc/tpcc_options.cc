#include "tpcc/tpcc_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tpcc {

const char* const TPCC_USAGE =
    "Usage: tpcc load  [COMMON] [--data DIR] [--schema FILE] [--batch ROWS] [-j N]\n"
    "                  [--load-statement 'TEMPLATE'] [--max-statement-bytes N]\n"
    "                  [--schema-only | --part K/N]\n"
    "       tpcc run   [COMMON] [--terminals T] [--duration S] [--warmup S] [--mix A,B,C,D,E]\n"
    "                  [--think] [--seed S] [--progress S] [--json FILE] [--report FILE.html]\n"
    "                  [--check] [--begin STATEMENT] [--part K/N]\n"
    "       tpcc check [COMMON]\n"
    "       tpcc merge FILE.json... --json FILE [--report FILE.html]\n"
    "       tpcc --help | --version\n"
    "Loads datagen's nine TPC-C tables into the server, runs the five TPC-C transactions against\n"
    "it, and checks the consistency conditions of what a run left behind.\n"
    "\n"
    "Common options:\n"
    "  -s PATH, --socket PATH  connect to this Unix-domain socket; -h and -p are then unused\n"
    "  -h HOST, --host HOST    TCP host name or dotted IPv4 address (default 127.0.0.1)\n"
    "  -p PORT, --port PORT    TCP port (default 8765)\n"
    "  --warehouses N          warehouses 1..N, 1 to 100000 (load: default 50; run, check:\n"
    "                          default the number the load recorded)\n"
    "  --sql standard|basic    the SQL the run and the check send (default standard)\n"
    "  --error-prefix TEXT     a reply starting with TEXT is an error reply; repeatable (default\n"
    "                          ERROR and ABORTED)\n"
    "  --reply-format refserver|plain   how query replies are read (default refserver)\n"
    "  --separator TEXT        the field separator of --reply-format plain (default |)\n"
    "  --reply-timeout S       the longest wait for a reply, in seconds (default 30, for load\n"
    "                          600; 0: no limit); a server that does not answer in time ends\n"
    "                          the command\n"
    "\n"
    "load:\n"
    "  --data DIR              the nine files (default ../src/test/performance_test/table_data/)\n"
    "  --schema FILE           the tables' DDL from FILE, statements ended by ';'\n"
    "  --batch ROWS            rows per insert statement (default 2000)\n"
    "  -j N, --jobs N          N connections at once (default 1)\n"
    "  --load-statement 'TEMPLATE'   one statement per table instead of inserts, with {table}\n"
    "                          and {path} (the file's absolute path) replaced\n"
    "  --max-statement-bytes N the longest statement the server takes (default 1048576)\n"
    "  --schema-only           create the tables, the index and the record tables only\n"
    "  --part K/N              load the rows of the K-th of N equal ranges of the warehouses\n"
    "                          (the items with part 1) into tables that exist\n"
    "\n"
    "run:\n"
    "  --terminals T           terminals, one connection each (default 10 per warehouse)\n"
    "  --duration S            seconds measured (default 60)\n"
    "  --warmup S              seconds run before the measured period (default 0)\n"
    "  --mix A,B,C,D,E         percentages of New-Order, Payment, Order-Status, Delivery and\n"
    "                          Stock-Level, adding up to 100, dealt as a deck of 100 cards\n"
    "                          (default TPC-C's deck of 23: 10,10,1,1,1)\n"
    "  --think                 TPC-C's keying and think times (default: back to back)\n"
    "  --begin STATEMENT       the statement that starts every transaction (default begin),\n"
    "                          e.g. 'begin isolation level serializable'\n"
    "  --seed S                the seed of the inputs (default 1)\n"
    "  --progress S            a progress line every S seconds (default 10)\n"
    "  --json FILE             write the figures as JSON\n"
    "  --report FILE.html      write an HTML report with SVG charts\n"
    "  --check                 run the check after the run\n"
    "  --part K/N              home warehouses of the K-th of N equal ranges only (remote\n"
    "                          warehouses drawn from all); the JSON holds the part\n"
    "\n"
    "merge:\n"
    "  the runs' JSON files (of the parts of one run, or of drivers run side by side) into\n"
    "  one: counts and tpmC summed, latencies from the merged histograms, the intervals\n"
    "  aligned by wall-clock time; refused for runs of other warehouses, seeds or versions\n"
    "\n"
    "Exit status: 0 on success; 1 when the load, the run or the check fails (a check that finds\n"
    "a condition FAILED included); 2 for a bad command line.\n";

namespace {

bool parse_number(const char* text, double low, double high, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

bool parse_int(const char* text, long long low, long long high, long long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// Reads "K/N" with 1 <= K <= N <= MAX_WAREHOUSES.
bool parse_part(const std::string& text, int& part, int& parts) {
  size_t slash = text.find('/');
  long long k = 0, n = 0;
  if (slash == std::string::npos ||
      !parse_int(text.substr(0, slash).c_str(), 1, MAX_WAREHOUSES, k) ||
      !parse_int(text.substr(slash + 1).c_str(), 1, MAX_WAREHOUSES, n) || k > n) {
    return false;
  }
  part = static_cast<int>(k);
  parts = static_cast<int>(n);
  return true;
}

bool parse_mix(const std::string& text, int (&mix)[TX_TYPES]) {
  size_t start = 0;
  int sum = 0;
  for (int i = 0; i < TX_TYPES; ++i) {
    size_t comma = text.find(',', start);
    if ((comma == std::string::npos) != (i == TX_TYPES - 1)) return false;
    std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long value;
    if (!parse_int(part.c_str(), 0, 100, value)) return false;
    mix[i] = static_cast<int>(value);
    sum += mix[i];
    start = comma + 1;
  }
  return sum == 100;
}

}  // namespace

common::Status parse_tpcc_options(int argc, const char* const* argv, TpccOptions& o) {
  if (argc < 2) {
    return common::Status::failure(
        "tpcc: a command is needed: load, run, check or merge (see tpcc --help)");
  }
  std::string command = argv[1];
  if (command == "--help") {
    o.command = Command::HELP;
    return common::Status();
  }
  if (command == "--version") {
    o.command = Command::VERSION;
    return common::Status();
  }
  if (command == "load") {
    o.command = Command::LOAD;
  } else if (command == "run") {
    o.command = Command::RUN;
  } else if (command == "check") {
    o.command = Command::CHECK;
  } else {
    return common::Status::failure("tpcc: unknown command '" + command +
                                   "': load, run, check or merge (see tpcc --help)");
  }
  bool prefixes_given = false;
  bool timeout_given = false;
  std::string reply_format = "refserver";
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      o.command = Command::HELP;
      return common::Status();
    }
    bool is_load = o.command == Command::LOAD;
    bool is_run = o.command == Command::RUN;
    // Flags first.
    if (is_run && option == "--think") {
      o.run.wait = true;
      continue;
    }
    if (option == "-w" || option == "--wait") {
      return common::Status::failure("tpcc: " + option +
                                     " is no option of tpcc: keying and think times are --think "
                                     "(see tpcc --help)");
    }
    if (option.empty() || option[0] != '-') {
      return common::Status::failure("tpcc: unexpected operand '" + option + "' for tpcc " +
                                     command + ": it takes options only (see tpcc --help)");
    }
    if (is_run && option == "--check") {
      o.check_after_run = true;
      continue;
    }
    if (is_load && option == "--schema-only") {
      o.schema_only = true;
      continue;
    }
    static const char* const WITH_VALUE[] = {"-s",
                                             "--socket",
                                             "-h",
                                             "--host",
                                             "-p",
                                             "--port",
                                             "--warehouses",
                                             "--sql",
                                             "--error-prefix",
                                             "--reply-format",
                                             "--separator",
                                             "--reply-timeout",
                                             "--data",
                                             "--schema",
                                             "--batch",
                                             "-j",
                                             "--jobs",
                                             "--load-statement",
                                             "--max-statement-bytes",
                                             "--terminals",
                                             "--duration",
                                             "--warmup",
                                             "--mix",
                                             "--seed",
                                             "--json",
                                             "--report",
                                             "--progress",
                                             "--part",
                                             "--begin"};
    bool known = false;
    for (const char* name : WITH_VALUE) known = known || option == name;
    static const char* const LOAD_ONLY[] = {"--data",
                                            "--schema",
                                            "--batch",
                                            "-j",
                                            "--jobs",
                                            "--load-statement",
                                            "--max-statement-bytes"};
    static const char* const RUN_ONLY[] = {"--terminals", "--duration", "--warmup",
                                           "--mix",       "--seed",     "--json",
                                           "--report",    "--progress", "--begin"};
    for (const char* name : LOAD_ONLY) known = known && (is_load || option != name);
    for (const char* name : RUN_ONLY) known = known && (is_run || option != name);
    known = known && (is_load || is_run || option != "--part");
    if (!known) {
      return common::Status::failure("tpcc: unknown option '" + option + "' for tpcc " + command +
                                     " (see tpcc --help)");
    }
    if (i + 1 == argc) {
      return common::Status::failure("tpcc: " + option + " needs a value");
    }
    const char* value = argv[++i];
    std::string text = value;
    auto bad = [&](const std::string& what) {
      return common::Status::failure("tpcc: " + option + " takes " + what + ", not '" + text + "'");
    };
    long long n = 0;
    double x = 0;
    if (option == "-s" || option == "--socket") {
      o.address.unix_socket_path = text;
    } else if (option == "-h" || option == "--host") {
      o.address.host = text;
    } else if (option == "-p" || option == "--port") {
      if (!parse_int(value, 0, 65535, n)) return bad("a port number");
      o.address.port = static_cast<int>(n);
    } else if (option == "--warehouses") {
      if (!parse_int(value, 1, MAX_WAREHOUSES, n)) return bad("a number from 1 to 100000");
      o.warehouses = static_cast<int>(n);
    } else if (option == "--sql") {
      if (text != "standard" && text != "basic") return bad("standard or basic");
      o.mode = text == "basic" ? SqlMode::BASIC : SqlMode::STANDARD;
    } else if (option == "--error-prefix") {
      if (text.empty()) return bad("a text that is not empty");
      if (!prefixes_given) o.rules.error_prefixes.clear();
      prefixes_given = true;
      o.rules.error_prefixes.push_back(text);
    } else if (option == "--reply-format") {
      if (text != "refserver" && text != "plain") return bad("refserver or plain");
      o.plain_replies = text == "plain";
    } else if (option == "--separator") {
      if (text.empty()) return bad("a text that is not empty");
      o.separator = text;
    } else if (option == "--reply-timeout") {
      if (!parse_number(value, 0, 1e6, x)) return bad("a number of seconds");
      o.rules.reply_timeout_ms = x == 0 ? -1 : std::max<int64_t>(1, std::llround(x * 1000));
      timeout_given = true;
    } else if (option == "--data") {
      o.data_dir = text;
    } else if (option == "--schema") {
      o.schema_file = text;
    } else if (option == "--batch") {
      if (!parse_int(value, 1, 1000000, n)) return bad("a number of rows from 1 to 1000000");
      o.batch_rows = static_cast<int>(n);
    } else if (option == "-j" || option == "--jobs") {
      if (!parse_int(value, 1, 256, n)) return bad("a number from 1 to 256");
      o.jobs = static_cast<int>(n);
    } else if (option == "--load-statement") {
      if (text.find("{table}") == std::string::npos && text.find("{path}") == std::string::npos) {
        return bad("a statement with {table} or {path}");
      }
      o.load_statement = text;
    } else if (option == "--max-statement-bytes") {
      if (!parse_int(value, 256, 1LL << 40, n)) return bad("a number of bytes of at least 256");
      o.max_statement_bytes = static_cast<size_t>(n);
    } else if (option == "--terminals") {
      if (!parse_int(value, 1, MAX_TERMINALS, n)) return bad("a number from 1 to 1000");
      o.run.terminals = static_cast<int>(n);
    } else if (option == "--duration") {
      if (!parse_number(value, 0.1, 1e7, x)) return bad("a number of seconds of at least 0.1");
      o.run.duration_s = x;
    } else if (option == "--warmup") {
      if (!parse_number(value, 0, 1e7, x)) return bad("a number of seconds");
      o.run.warmup_s = x;
    } else if (option == "--progress") {
      if (!parse_number(value, 0.1, 1e7, x)) return bad("a number of seconds of at least 0.1");
      o.run.progress_s = x;
    } else if (option == "--mix") {
      if (!parse_mix(text, o.run.mix)) return bad("five whole percentages adding up to 100");
    } else if (option == "--seed") {
      if (!parse_int(value, 0, 1LL << 62, n)) return bad("a whole number");
      o.run.seed = static_cast<uint64_t>(n);
    } else if (option == "--begin") {
      if (text.empty()) return bad("a statement");
      o.run.begin = text;
    } else if (option == "--json") {
      o.json_file = text;
    } else if (option == "--report") {
      o.report_file = text;
    } else if (option == "--part") {
      if (!parse_part(text, o.part, o.parts)) return bad("K/N with 1 <= K <= N");
    }
  }
  if (o.schema_only && o.parts > 0) {
    return common::Status::failure("tpcc: --schema-only and --part exclude one another");
  }
  int part_warehouses = o.warehouses > 0 ? o.warehouses : DEFAULT_WAREHOUSES;
  if (o.parts > part_warehouses && (o.command == Command::LOAD || o.warehouses > 0)) {
    return common::Status::failure("tpcc: --part " + std::to_string(o.part) + "/" +
                                   std::to_string(o.parts) + " has more parts than the " +
                                   std::to_string(part_warehouses) + " warehouses");
  }
  // One bulk statement of the load may load a whole table, and the index is built over one.
  if (o.command == Command::LOAD && !timeout_given)
    o.rules.reply_timeout_ms = LOAD_REPLY_TIMEOUT_MS;
  o.run.address = o.address;
  o.run.warehouses = o.warehouses;
  o.run.part = o.part;
  o.run.parts = o.parts;
  o.run.mode = o.mode;
  return common::Status();
}

}  // namespace tpcc
