/*
 * Turns the command line into a StressOptions, either for a run against a server or for the check
 * of a recorded history. Each option read goes through store_value, which checks its value and
 * puts it in place, for the most part directly in the DriverSettings that the run uses. Whatever
 * depends on more than one option is settled only after all have been read, so their order on the
 * command line does not matter there. The option table, the branches of store_value and the usage
 * text are tied together only by the option names, so a new option needs a change in all three.
 */
#include "stress/stress_options.h"

#include <optional>

#include "common/option_reader.h"

namespace stress {

namespace {

// Each entry holds the short letter (0 when there is only a long name), the long name and whether
// a value follows. An entry without a branch in store_value would be accepted and have no effect,
// since that function ends in success for names it does not handle.
constexpr common::OptionSpec OPTIONS[] = {
    {'s', "socket", true}, {'h', "host", true},
    {'p', "port", true},   {0, "server", true},
    {0, "sessions", true}, {0, "txns", true},
    {0, "time", true},     {0, "keys", true},
    {0, "ops", true},      {0, "appends-per-key", true},
    {0, "begin", true},    {0, "seed", true},
    {0, "workload", true}, {0, "error-prefix", true},
    {0, "history", true},  {0, "check", true},
    {0, "json", true},     {0, "out", true},
    {0, "strict", false},  {0, "help", false},
    {0, "version", false},
};

// "MIN-MAX" or "N".
common::Status store_ops(const std::string& value, DriverSettings& driver) {
  // Splits at the first dash: "2-5" gives 2 and 5, while "3" has no dash and serves as both ends,
  // so each transaction gets exactly three operations.
  size_t dash = value.find('-');
  std::string low = value.substr(0, dash);
  std::string high = dash == std::string::npos ? low : value.substr(dash + 1);
  std::optional<uint64_t> a = common::parse_decimal(low, 1, MAX_OPS);
  std::optional<uint64_t> b = common::parse_decimal(high, 1, MAX_OPS);
  // Both ends are checked before either is stored, so a refused value such as "5-2" leaves the
  // driver's defaults untouched.
  if (!a || !b || *a > *b) {
    return common::Status::failure("bad --ops '" + value + "' (MIN-MAX, 1 to " +
                                   std::to_string(MAX_OPS) + ", MIN at most MAX)");
  }
  // The casts cannot lose anything, as both numbers are at most MAX_OPS.
  driver.ops_min = static_cast<int>(*a);
  driver.ops_max = static_cast<int>(*b);
  return common::Status();
}

// Refuses an empty value because the file options use an empty string to mean "not given": an
// empty --check let through would look like a request for a run.
common::Status store_text(const std::string& name, const std::string& value, std::string& target) {
  if (value.empty()) return common::Status::failure("empty --" + name);
  target = value;
  return common::Status();
}

// Maps one option to its field and reports a bad value through the returned status. Branches that
// cannot fail drop through to the success at the end. Rules between options don't belong here,
// because the others may not have been read yet.
common::Status store_value(const std::string& name, const std::string& value,
                           StressOptions& options) {
  DriverSettings& d = options.driver;
  if (name == "socket") {
    d.address.unix_socket_path = value;
  } else if (name == "host") {
    d.address.host = value;
  } else if (name == "port") {
    return common::read_port(value, d.address.port);
  } else if (name == "server") {
    options.server_command = value;
  } else if (name == "sessions") {
    return common::read_number(name, value, 1, MAX_SESSIONS, d.sessions);
  } else if (name == "txns") {
    return common::read_number(name, value, 1, MAX_TRANSACTIONS, d.transactions);
  } else if (name == "time") {
    // The option is in seconds and the setting in milliseconds, hence the local variable. The
    // longest time, 2,592,000 s, becomes 2,592,000,000 ms, more than 32 bits hold with a sign, so
    // the product needs int64_t.
    int64_t seconds = 0;
    common::Status stored = common::read_number(name, value, 1, MAX_TIME_S, seconds);
    d.time_limit_ms = seconds * 1000;
    return stored;
  } else if (name == "keys") {
    return common::read_number(name, value, 1, MAX_KEYS, d.keys);
  } else if (name == "ops") {
    return store_ops(value, d);
  } else if (name == "appends-per-key") {
    return common::read_number(name, value, 1, MAX_APPENDS_PER_KEY, d.appends_per_key);
  } else if (name == "begin") {
    return store_text(name, value, d.begin_statement);
  } else if (name == "seed") {
    // 0 is a valid seed and also the default, so only this flag tells "--seed 0" from no seed at
    // all.
    options.seed_given = true;
    return common::read_number(name, value, 0, UINT64_MAX, d.seed);
  } else if (name == "workload") {
    if (value == "append")
      d.workload = Workload::APPEND;
    else if (value == "register")
      d.workload = Workload::REGISTER;
    else
      return common::Status::failure("bad --workload '" + value + "' (append or register)");
  } else if (name == "error-prefix") {
    // Every reply starts with the empty text, so an empty prefix would turn every reply into an
    // error.
    if (value.empty()) return common::Status::failure("empty --error-prefix");
    // Collected apart from the driver's list, which already holds the defaults; adding there would
    // extend the defaults instead of replacing them.
    options.error_prefixes.push_back(value);
  } else if (name == "history") {
    return store_text(name, value, options.history_file);
  } else if (name == "check") {
    return store_text(name, value, options.check_file);
  } else if (name == "json") {
    return store_text(name, value, options.json_file);
  } else if (name == "out") {
    return store_text(name, value, options.out_dir);
  } else if (name == "strict") {
    options.strict = true;
  }
  return common::Status();
}

}  // namespace

// Works in two stages: first every option is read and stored, then the combination is judged. A
// history check returns before the server choice is examined, as it needs no server.
common::Status parse_stress_options(const std::vector<std::string>& args, StressOptions& options,
                                    common::CommandLineRequest& outcome) {
  common::OptionReader reader(args, OPTIONS, false);
  common::Status read = common::read_options_only(
      reader, "conctest-stress",
      [&](const common::ReadOption& option) {
        return store_value(option.name, option.value, options);
      },
      outcome);
  // A request other than a run, such as for the help text, returns here, so the rules on
  // combinations below cannot turn it into an error.
  if (!read.ok() || outcome != common::CommandLineRequest::RUN) return read;
  // One or more --error-prefix options replace ERROR and ABORTED altogether; someone who wants to
  // keep those as well has to name them.
  if (!options.error_prefixes.empty()) options.driver.error_prefixes = options.error_prefixes;
  // With --time alone the default of 10,000 transactions would end a long run early, so the count
  // is lifted (0 is no limit). "--time 60 --txns 500" keeps both, and whichever is reached first
  // ends the run. The time limit is set whenever this applies, which DriverSettings demands of a
  // count of 0.
  if (reader.given("time") && !reader.given("txns")) options.driver.transactions = 0;
  if (!options.check_file.empty()) {
    // Asks the reader what was given rather than comparing values, as "--keys 10" equals the
    // default and must still be refused. The list leaves out --strict, --json and --out, which
    // apply to a check too. With several misplaced options, the one named is the first in this
    // list, not the first on the command line. A new option that only a run uses has to be added
    // here.
    for (const char* run_only :
         {"socket", "host", "port", "server", "sessions", "txns", "time", "keys", "ops",
          "appends-per-key", "begin", "seed", "workload", "error-prefix", "history"}) {
      if (reader.given(run_only)) {
        return common::Status::failure(std::string("--check takes no --") + run_only +
                                       ": it checks a history without a server");
      }
    }
    return common::Status();
  }
  return common::check_server_choice(reader, options.driver.address.unix_socket_path,
                                     options.server_command);
}

// The defaults, the limit of 700 and the exit statuses are written out by hand; a change to
// DriverSettings, to MAX_APPENDS_PER_KEY or to the STRESS_ statuses has to be repeated in this
// text.
std::string stress_usage() {
  return "Usage: conctest-stress [-s PATH | -h HOST -p PORT | --server 'COMMAND'] [--sessions N]\n"
         "                       [--txns M | --time SECONDS] [--keys K] [--ops MIN-MAX]\n"
         "                       [--appends-per-key A] [--workload append|register]\n"
         "                       [--begin 'STATEMENT'] [--error-prefix TEXT]... [--seed S]\n"
         "                       [--strict] [--history FILE] [--json FILE] [--out DIR]\n"
         "       conctest-stress --check FILE [--strict] [--json FILE] [--out DIR]\n"
         "       conctest-stress --help | --version\n"
         "\n"
         "Runs many short concurrent transactions of reads and writes of unique values on a few\n"
         "keys, records every statement and reply, and checks the history for the dependency\n"
         "cycles and reads that no serial order explains (G0, G1a, G1b, G1c, G-single,\n"
         "G2-item, inconsistent reads).\n"
         "\n"
         "  -s PATH, --socket PATH  the server on this Unix-domain socket\n"
         "  -h HOST, --host HOST    the server on this TCP host (default 127.0.0.1)\n"
         "  -p PORT, --port PORT    and port (default 8765)\n"
         "  --server 'COMMAND'      a fresh server for the run, started by sh -c COMMAND with\n"
         "                          {socket} replaced by a new socket path\n"
         "  --sessions N            connections, each running one transaction at a time\n"
         "                          (default 8)\n"
         "  --txns M                transactions in all (default 10000)\n"
         "  --time SECONDS          start no transaction after SECONDS (with --txns: whichever\n"
         "                          first)\n"
         "  --keys K                keys in use at a time (default 10)\n"
         "  --ops MIN-MAX           reads and writes per transaction (default 1-4)\n"
         "  --appends-per-key A     a key takes A writes, then a fresh key replaces it\n"
         "                          (default 100, at most 700)\n"
         "  --workload NAME         append (default): lists in conctest_lists, each write an\n"
         "                          append; register: values in conctest_registers, each write\n"
         "                          an overwrite (for servers without ||; it sees less)\n"
         "  --begin 'STATEMENT'     the statement that opens each transaction (default begin)\n"
         "  --error-prefix TEXT     a reply starting with TEXT is an error (repeatable; default\n"
         "                          ERROR and ABORTED)\n"
         "  --seed S                the seed of the transactions drawn (default: drawn, and\n"
         "                          printed)\n"
         "  --strict                also order a transaction after every one whose commit was\n"
         "                          answered before it began (strict serializability)\n"
         "  --history FILE          write the history as JSON lines\n"
         "  --check FILE            check a history written by --history; no server\n"
         "  --json FILE             write the summary and every anomaly as JSON\n"
         "  --out DIR               write each anomaly's transactions as a case file for conctest\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "Exit status: 0 no anomaly found; 4 anomalies found; 3 none found, but part of the\n"
         "history is undecided (commits without a reply, replies not understood); 1 the run\n"
         "could not be made or a file not read or written; 2 bad command line.\n";
}

std::string stress_version_line() {
  return std::string("conctest-stress ") + STRESS_VERSION + "\n";
}

}  // namespace stress
