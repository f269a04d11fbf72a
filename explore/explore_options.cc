#include "explore/explore_options.h"

#include <cstdint>
#include <optional>

#include "common/option_reader.h"
#include "conctest/case_run_command.h"

namespace {

constexpr const char* SOCKET_PLACEHOLDER = "{socket}";
constexpr int64_t MAX_TIME_S = 30 * 24 * 3600;
constexpr int MAX_JOBS = 256;

// Every option; --help and --version are read by parse_explore_options itself.
constexpr OptionSpec OPTIONS[] = {
    {'s', "socket", true},      {'h', "host", true},     {'p', "port", true},
    {'w', "wait", true},        {'j', "jobs", true},     {0, "server", true},
    {0, "begin", true},         {0, "error-prefix", true}, {0, "sessions", true},
    {0, "steps", true},         {0, "rows", true},       {0, "seed", true},
    {0, "runs", true},          {0, "time", true},       {0, "out", true},
    {0, "blocked", true},       {0, "session-id", true}, {0, "help", false},
    {0, "version", false},
};

// Stores a number option's value in target; false with error set when it is not a number
// within [low, high].
template <typename T>
bool store_number(const std::string& name, const std::string& value, uint64_t low, uint64_t high,
                  T& target, std::string& error) {
  std::optional<uint64_t> number = parse_decimal(value, low, high);
  if (!number) {
    error = "bad --" + name + " '" + value + "' (" + std::to_string(low) + " to " +
            std::to_string(high) + ")";
    return false;
  }
  target = static_cast<T>(*number);
  return true;
}

bool store_value(const std::string& name, const std::string& value, ExploreOptions& options,
                 std::string& error) {
  if (name == "socket") {
    options.socket_path = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    return store_number(name, value, 1, 65535, options.port, error);
  } else if (name == "wait") {
    return store_number(name, value, 0, MAX_WAIT_MS, options.wait_ms, error);
  } else if (name == "jobs") {
    return store_number(name, value, 1, MAX_JOBS, options.jobs, error);
  } else if (name == "server") {
    options.server_command = value;
  } else if (name == "begin") {
    if (value.empty()) return error = "empty --begin statement", false;
    options.shape.begin_statement = value;
  } else if (name == "error-prefix") {
    if (value.empty()) return error = "empty --error-prefix", false;
    options.error_prefixes.push_back(value);
  } else if (name == "sessions") {
    return store_number(name, value, 1, MAX_SESSIONS, options.shape.sessions, error);
  } else if (name == "steps") {
    return store_number(name, value, 1, MAX_STEPS, options.shape.steps, error);
  } else if (name == "rows") {
    return store_number(name, value, 0, MAX_ROWS, options.shape.rows, error);
  } else if (name == "seed") {
    options.seed_given = true;
    return store_number(name, value, 0, UINT64_MAX, options.seed, error);
  } else if (name == "runs") {
    return store_number(name, value, 1, MAX_EXPLORE_RUNS, options.runs, error);
  } else if (name == "time") {
    return store_number(name, value, 1, MAX_TIME_S, options.time_limit_s, error);
  } else if (name == "blocked") {
    options.blocked = value;
  } else if (name == "session-id") {
    options.session_id = value;
  } else if (name == "out") {
    if (value.empty()) return error = "empty --out directory", false;
    options.out_dir = value;
  }
  return true;
}

}  // namespace

ExploreOptionsOutcome parse_explore_options(const std::vector<std::string>& args,
                                            ExploreOptions& options, std::string& error) {
  bool socket_given = false, tcp_given = false, server_given = false;
  bool session_id_given = false, blocked_given = false, runs_given = false, time_given = false;
  OptionReader reader(args, OPTIONS, false);
  ReadOption read;
  while (reader.next(read, error)) {
    const std::string& option = read.name;
    if (read.kind == ReadOption::OPERAND) {
      error = "unexpected argument '" + read.value + "'; conctest-explore takes options only";
      return ExploreOptionsOutcome::BAD;
    }
    if (option == "help") return ExploreOptionsOutcome::HELP;
    if (option == "version") return ExploreOptionsOutcome::VERSION;
    if (!store_value(option, read.value, options, error)) return ExploreOptionsOutcome::BAD;
    socket_given = socket_given || option == "socket";
    tcp_given = tcp_given || option == "host" || option == "port";
    server_given = server_given || option == "server";
    session_id_given = session_id_given || option == "session-id";
    blocked_given = blocked_given || option == "blocked";
    runs_given = runs_given || option == "runs";
    time_given = time_given || option == "time";
  }
  if (!error.empty()) return ExploreOptionsOutcome::BAD;
  if (time_given && !runs_given) options.runs = MAX_EXPLORE_RUNS;
  if (session_id_given || blocked_given) {
    error = probe_statements(session_id_given ? options.session_id.c_str() : nullptr,
                             blocked_given ? options.blocked.c_str() : nullptr, options.wait_ms,
                             options.probe)
                .message();
    if (!error.empty()) return ExploreOptionsOutcome::BAD;
  }
  if (int(socket_given) + int(tcp_given) + int(server_given) > 1) {
    error = "-s, -h/-p and --server exclude one another";
    return ExploreOptionsOutcome::BAD;
  }
  if (server_given && options.server_command.find(SOCKET_PLACEHOLDER) == std::string::npos) {
    error = std::string("the --server command must hold ") + SOCKET_PLACEHOLDER;
    return ExploreOptionsOutcome::BAD;
  }
  if (socket_given && options.socket_path.empty()) {
    error = "empty socket path";
    return ExploreOptionsOutcome::BAD;
  }
  if (options.jobs > 1 && !server_given) {
    error = "-j above 1 needs --server: runs on one server would share the table explore_t";
    return ExploreOptionsOutcome::BAD;
  }
  return ExploreOptionsOutcome::RUN;
}

std::string command_for_job(const std::string& command, int job) {
  const std::string placeholder = JOB_PLACEHOLDER;
  std::string result;
  size_t start = 0, at;
  while ((at = command.find(placeholder, start)) != std::string::npos) {
    result.append(command, start, at - start);
    result += std::to_string(job);
    start = at + placeholder.size();
  }
  result.append(command, start, std::string::npos);
  return result;
}

std::string explore_usage() {
  return "usage: conctest-explore [-s PATH | -h HOST -p PORT | --server 'COMMAND'] [-w MS]\n"
         "                        [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                        [--begin 'STATEMENT'] [--error-prefix TEXT]... [--sessions N]\n"
         "                        [--steps M] [--rows K] [--seed S] [--runs R] [--time SECONDS]\n"
         "                        [-j N] [--out DIR]\n"
         "\n"
         "Runs random cases (a table explore_t of K rows, N sessions of one transaction of up\n"
         "to M steps each, one random interleaving) with waiting steps, judges each run, and\n"
         "shrinks every run judged not serializable to a small case file in DIR.\n"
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
         "  --sessions N            sessions per case, 1 to 6 (default 2)\n"
         "  --steps M               at most M steps per transaction, 1 to 20 (default 4)\n"
         "  --rows K                rows in explore_t, 0 to 1000 (default 3)\n"
         "  --seed S                the seed of every case (default: drawn, and printed)\n"
         "  --runs R                stop after R runs (default 1000, none with --time alone)\n"
         "  --time SECONDS          start no run after SECONDS (with --runs: whichever first)\n"
         "  -j N, --jobs N          N runs at once, each with its own server (needs --server)\n"
         "  --out DIR               where found cases go (default explore-found)\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "Each case found is written as DIR/explore-SEED-RUN.spec (a case file, the verdict\n"
         "and seed in its first comment lines) with the run's DIR/explore-SEED-RUN.transcript.\n"
         "\n"
         "Exit status: 0 nothing found not serializable; 4 something was; 3 nothing was, but\n"
         "runs were undecided or had steps given up; 1 a run could not be made or a file not\n"
         "written; 2 bad command line.\n";
}

std::string explore_version_line() {
  return std::string("conctest-explore ") + EXPLORE_VERSION + "\n";
}
