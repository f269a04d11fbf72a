#include "suite/suite_options.h"

#include <cstdlib>
#include <optional>

#include "conctest/case_run_command.h"

namespace {

// The decimal number in text if it is one, within [low, high].
std::optional<int64_t> parse_number(const std::string& text, int64_t low, int64_t high) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The options that take a value: a short name (0 for none) and the long name they are known by.
struct ValueOption {
  char short_name;
  const char* long_name;
};
constexpr ValueOption VALUE_OPTIONS[] = {
    {'s', "socket"}, {'h', "host"}, {'p', "port"},     {'w', "wait"},  {'j', "jobs"},
    {0, "server"},   {0, "junit"},  {0, "session-id"}, {0, "blocked"},
};

// The long name of the value option that arg names ("-x..." by its short name, "--name" by its
// long one), or "" when there is none.
std::string value_option_name(const std::string& arg, const std::string& name) {
  for (const ValueOption& option : VALUE_OPTIONS) {
    bool is_long = arg[1] == '-' && name == option.long_name;
    bool is_short = arg[1] != '-' && option.short_name != 0 && name[0] == option.short_name;
    if (is_long || is_short) return option.long_name;
  }
  return "";
}

// Stores the value of the option with this long name; false with error set when the value is
// not acceptable.
bool store_value(const std::string& name, const std::string& value, SuiteOptions& options,
                 std::string& error) {
  if (name == "socket") {
    options.socket_path = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    std::optional<int64_t> port = parse_number(value, 1, 65535);
    if (!port) return error = "bad port '" + value + "' (1 to 65535)", false;
    options.port = static_cast<int>(*port);
  } else if (name == "wait") {
    std::optional<int64_t> ms = parse_number(value, 0, MAX_WAIT_MS);
    if (!ms) {
      error = "bad wait '" + value + "' (milliseconds, 0 to " + std::to_string(MAX_WAIT_MS) + ")";
      return false;
    }
    options.wait_ms = *ms;
  } else if (name == "jobs") {
    std::optional<int64_t> jobs = parse_number(value, 1, 256);
    if (!jobs) return error = "bad job count '" + value + "' (1 to 256)", false;
    options.jobs = static_cast<int>(*jobs);
  } else if (name == "session-id") {
    options.session_id = value;
  } else if (name == "blocked") {
    options.blocked = value;
  } else if (name == "server") {
    options.server_command = value;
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
  bool operands_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (operands_only || arg.size() < 2 || arg[0] != '-') {
      options.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operands_only = true;
      continue;
    }
    std::string name;
    std::optional<std::string> attached;  // a value given in the same argument
    if (arg[1] == '-') {
      name = arg.substr(2);
      size_t equals = name.find('=');
      if (equals != std::string::npos) {
        attached = name.substr(equals + 1);
        name.resize(equals);
      }
      if (name == "help") return OptionsOutcome::HELP;
      if (name == "version") return OptionsOutcome::VERSION;
      if (name == "record" && !attached) {
        options.record = true;
        continue;
      }
    } else {
      name = arg.substr(1, 1);
      if (arg.size() > 2) attached = arg.substr(2);
    }
    std::string option = value_option_name(arg, name);
    if (option.empty()) {
      error = "unknown option '" + arg + "'";
      return OptionsOutcome::BAD;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = "option '" + arg + "' needs a value";
      return OptionsOutcome::BAD;
    }
    if (!store_value(option, value, options, error)) return OptionsOutcome::BAD;
    socket_given = socket_given || option == "socket";
    tcp_given = tcp_given || option == "host" || option == "port";
    server_given = server_given || option == "server";
    junit_given = junit_given || option == "junit";
    session_id_given = session_id_given || option == "session-id";
    blocked_given = blocked_given || option == "blocked";
  }
  if (session_id_given || blocked_given) {
    error = probe_statements(session_id_given ? options.session_id.c_str() : nullptr,
                             blocked_given ? options.blocked.c_str() : nullptr, options.wait_ms,
                             options.probe);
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
  if (options.paths.empty()) {
    error = "no case file or directory given";
    return OptionsOutcome::BAD;
  }
  return OptionsOutcome::RUN;
}

std::string suite_usage() {
  return "Usage: conctest-suite [-s SOCKET_PATH | -h HOST -p PORT | --server 'COMMAND'] [-w MS]\n"
         "                      [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                      [--record] [-j N] [--junit FILE] PATH...\n"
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
         "  --help                print this text and exit\n"
         "  --version             print the version and exit\n"
         "\n"
         "Exit status: 0 every case passed (with --record: every case ran); 1 a case failed or\n"
         "is new; 2 bad command line.\n";
}

std::string suite_version_line() { return std::string("conctest-suite ") + SUITE_VERSION + "\n"; }
