/*
 * Turns the argument list into a CrashOptions and holds the texts of --help and --version. A
 * shared reader walks the arguments by the OPTIONS table and hands each option to store_value,
 * which checks that one value and stores it. Rules that tie options together run only after the
 * whole line is read, so the order of the options does not matter to them. Each refusal is
 * returned as a Status with its message.
 */
#include "crash/crash_options.h"

#include <optional>

#include "common/option_reader.h"

namespace crash {

namespace {

// The last member says whether the option takes a value. A name added here also needs a branch in
// store_value, which returns OK for a name it does not know and would drop the option unnoticed.
constexpr common::OptionSpec OPTIONS[] = {
    {0, "server", true},
    {0, "kills", true},
    {0, "clients", true},
    {0, "min-ms", true},
    {0, "max-ms", true},
    {0, "seed", true},
    {0, "recovery-timeout", true},
    {0, "sql", true},
    {0, "keep", false},
    {0, "power-loss", false},
    {0, "torn", false},
    {0, "json", true},
    {0, "help", false},
    {0, "version", false},
};

// Stores one option in its field. The numeric branches return what read_number reports, with both
// limits allowed: --kills takes 1 and 1000000 but not 0.
common::Status store_value(const std::string& name, const std::string& value,
                           CrashOptions& options) {
  if (name == "server") {
    options.server_command = value;
  } else if (name == "kills") {
    return common::read_number(name, value, 1, MAX_KILLS, options.kills);
  } else if (name == "clients") {
    return common::read_number(name, value, 1, MAX_CLIENTS, options.clients);
  } else if (name == "min-ms") {
    // Only the range is checked here. --max-ms may come later on the line, so the comparison of
    // the two waits until everything is read.
    return common::read_number(name, value, 0, MAX_WORKLOAD_MS, options.min_ms);
  } else if (name == "max-ms") {
    return common::read_number(name, value, 0, MAX_WORKLOAD_MS, options.max_ms);
  } else if (name == "seed") {
    // Kept apart from the number because 0 is a valid seed: only this flag tells --seed 0 from no
    // --seed.
    options.seed_given = true;
    return common::read_number(name, value, 0, UINT64_MAX, options.seed);
  } else if (name == "recovery-timeout") {
    return common::read_number(name, value, 1, MAX_RECOVERY_TIMEOUT_S, options.recovery_timeout_s);
  } else if (name == "sql") {
    if (value != "standard" && value != "basic") {
      return common::Status::failure("bad --sql '" + value + "' (standard or basic)");
    }
    options.basic_sql = value == "basic";
  } else if (name == "keep") {
    options.keep = true;
  } else if (name == "power-loss") {
    options.power_loss = true;
  } else if (name == "torn") {
    options.torn = true;
  } else if (name == "json") {
    // An empty json_path means that --json was not given, so an explicitly empty name has to be
    // refused rather than stored.
    if (value.empty()) return common::Status::failure("empty --json file name");
    options.json_path = value;
  }
  return common::Status();
}

}  // namespace

// Writes only the fields whose options were given; the rest keep the defaults of CrashOptions.
// Values are stored while reading, so after a failure options may be partly filled.
common::Status parse_crash_options(const std::vector<std::string>& args, CrashOptions& options,
                                   common::CommandLineRequest& outcome) {
  common::OptionReader reader(args, OPTIONS, false);
  common::Status read = common::read_options_only(
      reader, "conctest-crash",
      [&](const common::ReadOption& option) {
        return store_value(option.name, option.value, options);
      },
      outcome);
  // Leaves before the checks below, so --help or --version works without --server. The status is
  // tested first: outcome counts only after a successful read.
  if (!read.ok() || outcome != common::CommandLineRequest::RUN) return read;
  if (!reader.given("server")) {
    return common::Status::failure("--server 'COMMAND' is required");
  }
  // Either placeholder is enough, and a command with both passes too.
  if (options.server_command.find("{socket}") == std::string::npos &&
      options.server_command.find("{port}") == std::string::npos) {
    return common::Status::failure("the --server command must hold {socket} or {port}");
  }
  if (options.server_command.find(DIR_PLACEHOLDER) == std::string::npos) {
    return common::Status::failure(
        "the --server command must hold {dir}, the data directory kept across restarts");
  }
  // Defaults take part: --min-ms 600 alone is refused, since max_ms is still 500. Equal values
  // pass.
  if (options.min_ms > options.max_ms) {
    return common::Status::failure("--min-ms " + std::to_string(options.min_ms) +
                                   " is above --max-ms " + std::to_string(options.max_ms));
  }
  if (options.torn && !options.power_loss) {
    return common::Status::failure("--torn needs --power-loss");
  }
  return common::Status();
}

// Makes one pass from left to right. The search goes on in command behind each placeholder, never
// in result, so a directory that itself contains {dir} is not expanded again.
std::string substitute_dir(const std::string& command, const std::string& directory) {
  const std::string placeholder = DIR_PLACEHOLDER;
  std::string result;
  size_t start = 0, at;
  while ((at = command.find(placeholder, start)) != std::string::npos) {
    result.append(command, start, at - start);
    result += directory;
    start = at + placeholder.size();
  }
  // Adds the text behind the last placeholder, or the whole command when there was none. For "x -d
  // {dir}/db" the loop leaves "x -d " and the directory, and this adds "/db".
  result.append(command, start, std::string::npos);
  return result;
}

// The defaults and the client limit are typed into the text by hand, so a change to CrashOptions
// or MAX_CLIENTS has to be repeated here.
std::string crash_usage() {
  return "Usage: conctest-crash --server 'COMMAND' [--kills N] [--clients C] [--min-ms MS]\n"
         "                      [--max-ms MS] [--seed S] [--recovery-timeout SECONDS]\n"
         "                      [--sql standard|basic] [--power-loss [--torn]] [--keep]\n"
         "                      [--json FILE]\n"
         "       conctest-crash --help | --version\n"
         "\n"
         "Kills a server with SIGKILL while statements are in flight, N times, restarts it on\n"
         "the same data directory and checks that it kept every commit it acknowledged, none\n"
         "that it did not, and no transaction in part. Each check also reads back the rows\n"
         "of two earlier cycles, and the run ends with every row acknowledged in it read back\n"
         "(the final check).\n"
         "\n"
         "  --server 'COMMAND'      the server, started by sh -c COMMAND in a process group of\n"
         "                          its own, {socket} replaced by a new socket path (or {port}\n"
         "                          by a free TCP port of 127.0.0.1) and {dir} by the data\n"
         "                          directory, made by the tool and kept across restarts\n"
         "  --kills N               kill cycles (default 100)\n"
         "  --clients C             sessions of the workload, 1 to 64 (default 4)\n"
         "  --min-ms MS, --max-ms MS\n"
         "                          each workload runs a random time between the two before\n"
         "                          the kill (default 50 and 500)\n"
         "  --seed S                the seed of kill times and workload (default: drawn, and\n"
         "                          printed)\n"
         "  --recovery-timeout SECONDS\n"
         "                          a restarted server must accept connections within this\n"
         "                          (default 30)\n"
         "  --sql standard|basic    the SQL forms (default standard; the workload and its\n"
         "                          checks use only forms that basic allows, so both are alike)\n"
         "  --power-loss            serve {dir} through the tool's own FUSE file system and drop\n"
         "                          every write not yet made durable at each kill\n"
         "  --torn                  with --power-loss: a write not yet durable may survive in\n"
         "                          part, in whole 4096-byte pages\n"
         "  --keep                  leave the data directory at the end (its path is printed)\n"
         "  --json FILE             also write the counts and first findings as JSON\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "The tool's tables are named conctest_log, conctest_group, conctest_transfer,\n"
         "conctest_account and conctest_counter.\n"
         "\n"
         "Exit status: 0 nothing found; 4 a finding (lost, partial, unexpected, invariant,\n"
         "recovery); 1 the tool could not run (the server does not start, no /dev/fuse for\n"
         "--power-loss); 2 bad command line.\n";
}

std::string crash_version_line() { return std::string("conctest-crash ") + CRASH_VERSION; }

}  // namespace crash
