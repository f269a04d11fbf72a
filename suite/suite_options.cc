#include "suite/suite_options.h"

#include <optional>

#include "common/option_reader.h"
#include "conctest/case_run_command.h"
#include "launch/server_process.h"

namespace {

// Every option; --help and --version are read by parse_suite_options itself.
constexpr OptionSpec OPTIONS[] = {
    {'s', "socket", true},    {'h', "host", true},        {'p', "port", true},
    {'w', "wait", true},      {'j', "jobs", true},        {0, "server", true},
    {0, "junit", true},       {0, "session-id", true},    {0, "blocked", true},
    {0, "error-prefix", true}, {0, "record", false},      {0, "judge", false},
    {0, "ordered", false},    {0, "help", false},         {0, "version", false},
};

// Stores the value of the option with this long name; false with error set when the value is
// not acceptable.
bool store_value(const std::string& name, const std::string& value, SuiteOptions& options,
                 std::string& error) {
  if (name == "socket") {
    options.socket_path = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    std::optional<uint64_t> port = parse_decimal(value, 1, 65535);
    if (!port) return error = "bad port '" + value + "' (1 to 65535)", false;
    options.port = static_cast<int>(*port);
  } else if (name == "wait") {
    std::optional<uint64_t> ms = parse_decimal(value, 0, MAX_WAIT_MS);
    if (!ms) {
      error = "bad wait '" + value + "' (milliseconds, 0 to " + std::to_string(MAX_WAIT_MS) + ")";
      return false;
    }
    options.wait_ms = static_cast<int64_t>(*ms);
  } else if (name == "jobs") {
    std::optional<uint64_t> jobs = parse_decimal(value, 1, 256);
    if (!jobs) return error = "bad job count '" + value + "' (1 to 256)", false;
    options.jobs = static_cast<int>(*jobs);
  } else if (name == "session-id") {
    options.session_id = value;
  } else if (name == "blocked") {
    options.blocked = value;
  } else if (name == "server") {
    options.server_command = value;
  } else if (name == "error-prefix") {
    if (value.empty()) return error = "--error-prefix takes a text that is not empty", false;
    options.error_prefixes.push_back(value);
  } else {
    options.junit_path = value;
  }
  return true;
}

}  // namespace

OptionsOutcome parse_suite_options(const std::vector<std::string>& args, SuiteOptions& options,
                                   std::string& error) {
  bool socket_given = false, tcp_given = false, server_given = false, junit_given = false;
  bool session_id_given = false, blocked_given = false;
  OptionReader reader(args, OPTIONS, true);
  ReadOption read;
  while (reader.next(read, error)) {
    const std::string& option = read.name;
    if (read.kind == ReadOption::OPERAND) {
      options.paths.push_back(read.value);
      continue;
    }
    if (option == "help") return OptionsOutcome::HELP;
    if (option == "version") return OptionsOutcome::VERSION;
    if (option == "record" || option == "judge" || option == "ordered") {
      (option == "record" ? options.record : option == "judge" ? options.judge : options.ordered) =
          true;
      continue;
    }
    if (!store_value(option, read.value, options, error)) return OptionsOutcome::BAD;
    socket_given = socket_given || option == "socket";
    tcp_given = tcp_given || option == "host" || option == "port";
    server_given = server_given || option == "server";
    junit_given = junit_given || option == "junit";
    session_id_given = session_id_given || option == "session-id";
    blocked_given = blocked_given || option == "blocked";
  }
  if (!error.empty()) return OptionsOutcome::BAD;
  if (session_id_given || blocked_given) {
    error = probe_statements(session_id_given ? options.session_id.c_str() : nullptr,
                             blocked_given ? options.blocked.c_str() : nullptr, options.wait_ms,
                             options.probe)
                .message();
    if (!error.empty()) return OptionsOutcome::BAD;
  }
  if (int(socket_given) + int(tcp_given) + int(server_given) > 1) {
    error = "-s, -h/-p and --server exclude one another";
    return OptionsOutcome::BAD;
  }
  if (server_given && options.server_command.find(SOCKET_PLACEHOLDER) == std::string::npos) {
    error = std::string("the --server command must hold ") + SOCKET_PLACEHOLDER;
    return OptionsOutcome::BAD;
  }
  if (socket_given && options.socket_path.empty()) {
    error = "empty socket path";
    return OptionsOutcome::BAD;
  }
  if (junit_given && options.junit_path.empty()) {
    error = "empty --junit path";
    return OptionsOutcome::BAD;
  }
  if (options.judge && options.wait_ms < 0) {
    error = "--judge needs -w MS: it judges the waiting run";
    return OptionsOutcome::BAD;
  }
  if (!options.judge && (options.ordered || !options.error_prefixes.empty())) {
    error = "--error-prefix and --ordered go with --judge only";
    return OptionsOutcome::BAD;
  }
  if (options.paths.empty()) {
    error = "no case file or directory given";
    return OptionsOutcome::BAD;
  }
  return OptionsOutcome::RUN;
}

std::string suite_usage() {
  return "Usage: conctest-suite [-s SOCKET_PATH | -h HOST -p PORT | --server 'COMMAND'] [-w MS]\n"
         "                      [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                      [--record] [-j N] [--junit FILE]\n"
         "                      [--judge [--error-prefix TEXT]... [--ordered]] PATH...\n"
         "       conctest-suite --help | --version\n"
         "Runs every case (.case or .spec file; a directory stands for the case files directly\n"
         "in it) and compares its transcript with X.expected beside X.case.\n"
         "\n"
         "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
         "                        every case to the server on this Unix-domain socket\n"
         "  -h HOST, --host HOST  every case to this TCP host (default 127.0.0.1)\n"
         "  -p PORT, --port PORT  and port (default 8765)\n"
         "  --server 'COMMAND'    a fresh server per case, started by sh -c COMMAND with\n"
         "                        {socket} replaced by a new Unix socket path\n"
         "  -w MS, --wait MS      a step whose reply takes longer than MS waits (default:\n"
         "                        every reply is awaited)\n"
         "  --blocked STATEMENT, --session-id STATEMENT\n"
         "                        with -w: the server says which step waits for a lock, as\n"
         "                        conctest --help describes; --blocked postgres for PostgreSQL\n"
         "  --record              write the actual transcript as X.expected for new and\n"
         "                        changed cases\n"
         "  -j N, --jobs N        run N cases at once (default 1); the report keeps file order\n"
         "  --junit FILE          also write the results as JUnit XML to FILE\n"
         "  --judge               (with -w) judge every permutation serializable or not by\n"
         "                        replaying serial orders of its committed transactions (with\n"
         "                        --server, on a fresh server each); a case passes when every\n"
         "                        permutation is serializable, or, for a case whose first line\n"
         "                        is '# judge: not serializable', when one is not; lines\n"
         "                        'judge: ...' are left out of the comparison with X.expected\n"
         "  --error-prefix TEXT   (with --judge, repeatable) a reply starting with TEXT is an\n"
         "                        error (default: ERROR and ABORTED)\n"
         "  --ordered             (with --judge) compare replies byte for byte\n"
         "  --help                print this text and exit\n"
         "  --version             print the version and exit\n"
         "\n"
         "Exit status: 0 every case passed (with --record: every case ran); 1 a case failed or\n"
         "is new; 2 bad command line.\n";
}

std::string suite_version_line() { return std::string("conctest-suite ") + SUITE_VERSION + "\n"; }
