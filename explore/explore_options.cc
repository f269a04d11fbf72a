/*
 * Turns the arguments of conctest-explore into an ExploreOptions and supplies the help and version
 * texts. parse_explore_options hands each option read to store_value, which checks that one value
 * and stores it; rules that join several options wait until the whole line has been read, because
 * options may come in any order. --help and --version end the parse before those joint rules.
 * command_for_job works on the stored --server command, which parsing leaves with its {job}
 * placeholders in place.
 */
#include "explore/explore_options.h"

#include <cstdint>
#include <optional>

#include "common/option_reader.h"
#include "conctest/run_options.h"

namespace explore {

namespace {

constexpr int64_t MAX_TIME_S = 30 * 24 * 3600;
constexpr int MAX_JOBS = 256;

// Every option; --help and --version are read by common::read_options_only.
constexpr common::OptionSpec OPTIONS[] = {
    {'s', "socket", true},   {'h', "host", true}, {'p', "port", true},   {'w', "wait", true},
    {'j', "jobs", true},     {0, "server", true}, {0, "begin", true},    {0, "error-prefix", true},
    {0, "sessions", true},   {0, "steps", true},  {0, "rows", true},     {0, "seed", true},
    {0, "runs", true},       {0, "time", true},   {0, "out", true},      {0, "blocked", true},
    {0, "session-id", true}, {0, "help", false},  {0, "version", false}, {0, "reuse-tables", false},
    {0, "final", true},
};

// Stores the value of the option with this long name; fails when the value is not acceptable.
common::Status store_value(const std::string& name, const std::string& value,
                           ExploreOptions& options) {
  // The name is the long one whichever form was typed, so -w50 arrives here as wait with the value
  // 50. Text values are stored and fall through to the success at the end, while numeric ones make
  // the result of read_number the result of this function.
  if (name == "socket") {
    options.socket_path = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    return common::read_number(name, value, 1, 65535, options.port);
  } else if (name == "wait") {
    return common::read_number(name, value, 0, conctest::MAX_WAIT_MS, options.wait_ms);
  } else if (name == "jobs") {
    return common::read_number(name, value, 1, MAX_JOBS, options.jobs);
  } else if (name == "server") {
    options.server_command = value;
  } else if (name == "begin") {
    if (value.empty()) return common::Status::failure("empty --begin statement");
    options.shape.begin_statement = value;
  } else if (name == "error-prefix") {
    // Every reply starts with the empty string, so an empty prefix would make each reply count as
    // an error. Good values are appended, so repeats keep their order.
    if (value.empty()) return common::Status::failure("empty --error-prefix");
    options.error_prefixes.push_back(value);
  } else if (name == "final") {
    // A statement of nothing but blanks and semicolons is refused: " ; " fails, while "select 1;"
    // passes and is stored unchanged, semicolon included.
    if (value.find_first_not_of(" \t\n\r;") == std::string::npos) {
      return common::Status::failure("empty --final statement");
    }
    options.final_sqls.push_back(value);
  } else if (name == "sessions") {
    return common::read_number(name, value, 1, MAX_SESSIONS, options.shape.sessions);
  } else if (name == "steps") {
    return common::read_number(name, value, 1, MAX_STEPS, options.shape.steps);
  } else if (name == "rows") {
    return common::read_number(name, value, 0, MAX_ROWS, options.shape.rows);
  } else if (name == "seed") {
    // Zero is a valid seed, so the value alone cannot tell a given seed from the default; this
    // flag does.
    options.seed_given = true;
    return common::read_number(name, value, 0, UINT64_MAX, options.seed);
  } else if (name == "runs") {
    return common::read_number(name, value, 1, MAX_EXPLORE_RUNS, options.runs);
  } else if (name == "time") {
    return common::read_number(name, value, 1, MAX_TIME_S, options.time_limit_s);
  } else if (name == "blocked") {
    // Kept as typed, like --session-id below; the two are combined into options.probe only after
    // the whole line has been read.
    options.blocked = value;
  } else if (name == "session-id") {
    options.session_id = value;
  } else if (name == "out") {
    // mkdir fails on an empty path, which without this check would come to light only when a found
    // case is written.
    if (value.empty()) return common::Status::failure("empty --out directory");
    options.out_dir = value;
  } else if (name == "reuse-tables") {
    options.reuse_tables = true;
  }
  // A name with no branch above also ends here as a success, so a new row in OPTIONS needs its own
  // branch or its value is dropped.
  return common::Status();
}

}  // namespace

common::Status parse_explore_options(const std::vector<std::string>& args, ExploreOptions& options,
                                     common::CommandLineRequest& outcome) {
  common::OptionReader reader(args, OPTIONS, false);
  common::Status read = common::read_options_only(
      reader, "conctest-explore",
      [&](const common::ReadOption& option) {
        return store_value(option.name, option.value, options);
      },
      outcome);
  // When only help or the version is wanted, the joint checks below are not made, so --help works
  // beside options that would not go together.
  if (!read.ok() || outcome != common::CommandLineRequest::RUN) return read;
  // The test is on what was typed, not on the value 1000, so that an explicit --runs 1000 is kept.
  // --time 60 alone gives 1000000000 runs and leaves the time as the practical limit; --time 60
  // --runs 10 stays at 10.
  if (reader.given("time") && !reader.given("runs")) options.runs = MAX_EXPLORE_RUNS;
  common::Status probe = conctest::probe_statements(reader, options.session_id, options.blocked,
                                                    options.wait_ms, options.probe);
  if (!probe.ok()) return probe;
  common::Status server =
      common::check_server_choice(reader, options.socket_path, options.server_command);
  if (!server.ok()) return server;
  if (options.jobs > 1 && !reader.given("server")) {
    return common::Status::failure(
        "-j above 1 needs --server: runs on one server would share the table conctest_explore_t");
  }
  return common::Status();
}

// Copies the text between placeholders and puts the number in place of each. With "d{job}x" and
// job 3, at is 1, so "d" and "3" are appended, start becomes 6 and the tail "x" follows.
std::string command_for_job(const std::string& command, int job) {
  const std::string placeholder = JOB_PLACEHOLDER;
  std::string result;
  size_t start = 0, at;
  while ((at = command.find(placeholder, start)) != std::string::npos) {
    result.append(command, start, at - start);
    result += std::to_string(job);
    // The search goes on behind the placeholder in command, not in result, so inserted text is not
    // searched again.
    start = at + placeholder.size();
  }
  // Copies the whole command when it holds no placeholder, start then still being 0; when command
  // ends in one, start equals its size and nothing is added.
  result.append(command, start, std::string::npos);
  return result;
}

// The ranges and defaults are typed out here and not built from the constants or from
// ExploreOptions, so a change to either has to be repeated in this text.
std::string explore_usage() {
  return "Usage: conctest-explore [-s PATH | -h HOST -p PORT | --server 'COMMAND'] [-w MS]\n"
         "                        [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                        [--begin 'STATEMENT'] [--error-prefix TEXT]... [--sessions N]\n"
         "                        [--steps M] [--rows K] [--seed S] [--runs R] [--time SECONDS]\n"
         "                        [--final STATEMENT]... [-j N] [--out DIR] [--reuse-tables]\n"
         "       conctest-explore --help | --version\n"
         "\n"
         "Runs random cases (a table conctest_explore_t of K rows, N sessions of one\n"
         "transaction of up to M steps each, one random interleaving, a step whose session\n"
         "waits put off for one whose session does not) with waiting steps, judges each run,\n"
         "and shrinks every run judged not serializable to a small case file in DIR.\n"
         "\n"
         "  -s PATH, --socket PATH  every run on the server on this Unix-domain socket\n"
         "  -h HOST, --host HOST    every run on this TCP host (default 127.0.0.1)\n"
         "  -p PORT, --port PORT    and port (default 8765)\n"
         "  --server 'COMMAND'      a fresh server per run and per replay, started by\n"
         "                          sh -c COMMAND with {socket} replaced by a new socket path\n"
         "                          and {job} by the number (1 to N) of the run's thread\n"
         "  -w MS, --wait MS        a step whose reply takes longer than MS waits (default 200)\n"
         "  --blocked STATEMENT, --session-id STATEMENT\n"
         "                          ask the server which step waits for a lock, as conctest\n"
         "                          --help describes; --blocked postgres for PostgreSQL\n"
         "  --begin 'STATEMENT'     the statement that opens each transaction (default begin)\n"
         "  --error-prefix TEXT     a reply starting with TEXT is an error (repeatable; default\n"
         "                          ERROR and ABORTED)\n"
         "  --final STATEMENT       read the database with STATEMENT after each run and each\n"
         "                          complete serial replay, compared like any reply\n"
         "                          (repeatable; e.g. 'select * from explore_t order by id')\n"
         "  --sessions N            sessions per case, 1 to 6 (default 2)\n"
         "  --steps M               at most M steps per transaction, 1 to 20 (default 4)\n"
         "  --rows K                rows in the table, 0 to 1000 (default 3)\n"
         "  --seed S                the seed of every case (default: drawn, and printed)\n"
         "  --runs R                stop after R runs (default 1000, none with --time alone)\n"
         "  --time SECONDS          start no run after SECONDS (with --runs: whichever first)\n"
         "  -j N, --jobs N          N runs at once, each with its own server (needs --server)\n"
         "  --out DIR               where found cases go (default explore-found)\n"
         "  --reuse-tables          run even though the table conctest_explore_t exists (every\n"
         "                          case drops and makes it); without it, the program stops\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "Each case found is written as DIR/explore-SEED-RUN.spec (a case file, the verdict\n"
         "and seed in its first comment lines) with the run's DIR/explore-SEED-RUN.transcript;\n"
         "a name taken already gets the next free suffix, -2, -3, ...\n"
         "\n"
         "Exit status: 0 nothing found not serializable; 4 something was; 3 nothing was, but\n"
         "runs were undecided or had steps given up; 1 a run could not be made, a file not\n"
         "written, or the table conctest_explore_t exists; 2 bad command line.\n";
}

std::string explore_version_line() {
  return std::string("conctest-explore ") + EXPLORE_VERSION + "\n";
}

}  // namespace explore
