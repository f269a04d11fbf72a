#include "isolation/isolation_options.h"

#include <cstdlib>
#include <optional>

#include "conctest/case_run_command.h"

namespace {

constexpr const char* SOCKET_PLACEHOLDER = "{socket}";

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
    {'s', "socket"}, {'h', "host"},  {'p', "port"},     {'w', "wait"},
    {0, "server"},   {0, "begin"},   {0, "catalogue"},  {0, "error-prefix"},
    {0, "json"},     {0, "blocked"}, {0, "session-id"},
};

// The long name of the value option that arg names, or "" when there is none.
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
bool store_value(const std::string& name, const std::string& value, IsolationOptions& options,
                 std::string& error) {
  if (name == "socket") {
    if (value.empty()) return error = "empty socket path", false;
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
  } else if (name == "server") {
    if (value.find(SOCKET_PLACEHOLDER) == std::string::npos) {
      return error = std::string("the --server command must hold ") + SOCKET_PLACEHOLDER, false;
    }
    options.server_command = value;
  } else if (name == "begin") {
    if (value.find_first_not_of(" \t\n\r;") == std::string::npos) {
      return error = "empty --begin statement", false;
    }
    options.begin = value;
  } else if (name == "catalogue") {
    if (value.empty()) return error = "empty --catalogue directory", false;
    options.catalogue = value;
  } else if (name == "error-prefix") {
    if (value.empty()) return error = "empty --error-prefix", false;
    options.error_prefixes.push_back(value);
  } else if (name == "blocked" || name == "session-id") {
    // Checked once every option is read (probe_statements).
    (name == "blocked" ? options.probe.blocked : options.probe.session_id) = value;
  } else {
    if (value.empty()) return error = "empty --json path", false;
    options.json_path = value;
  }
  return true;
}

}  // namespace

IsolationParse parse_isolation_options(const std::vector<std::string>& args,
                                       IsolationOptions& options, std::string& error) {
  bool socket_given = false, tcp_given = false, server_given = false;
  bool blocked_given = false, session_id_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      error = "unexpected operand '" + arg + "'";
      return IsolationParse::BAD;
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
      if (name == "help" && !attached) return IsolationParse::HELP;
      if (name == "version" && !attached) return IsolationParse::VERSION;
      if (name == "verbose" && !attached) {
        options.verbose = true;
        continue;
      }
    } else {
      name = arg.substr(1, 1);
      if (arg == "-v") {
        options.verbose = true;
        continue;
      }
      if (arg.size() > 2) attached = arg.substr(2);
    }
    std::string option = value_option_name(arg, name);
    if (option.empty()) {
      error = "unknown option '" + arg + "'";
      return IsolationParse::BAD;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = "option '" + arg + "' needs a value";
      return IsolationParse::BAD;
    }
    if (!store_value(option, value, options, error)) return IsolationParse::BAD;
    socket_given = socket_given || option == "socket";
    tcp_given = tcp_given || option == "host" || option == "port";
    server_given = server_given || option == "server";
    blocked_given = blocked_given || option == "blocked";
    session_id_given = session_id_given || option == "session-id";
  }
  if (int(socket_given) + int(tcp_given) + int(server_given) > 1) {
    error = "-s, -h/-p and --server exclude one another";
    return IsolationParse::BAD;
  }
  if (blocked_given || session_id_given) {
    const BlockedProbeStatements given = options.probe;
    options.probe = {};
    error = probe_statements(session_id_given ? given.session_id.c_str() : nullptr,
                             blocked_given ? given.blocked.c_str() : nullptr, options.wait_ms,
                             options.probe);
    if (!error.empty()) return IsolationParse::BAD;
  }
  return IsolationParse::RUN;
}

std::string isolation_usage() {
  return "Usage: conctest-isolation [-s SOCKET_PATH | -h HOST -p PORT | --server 'COMMAND']\n"
         "                          [-w MS] [--begin 'STATEMENT'] [--error-prefix TEXT]...\n"
         "                          [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                          [--catalogue DIR] [--json FILE] [-v]\n"
         "       conctest-isolation --help | --version\n"
         "Runs every case of the anomaly catalogue with waiting steps, judges each run by\n"
         "replaying serial orders on the server, prints one line per anomaly (NAME prevented\n"
         "(how), NAME ALLOWED or NAME undecided (why)) and the isolation level that the\n"
         "server's behaviour matches.\n"
         "\n"
         "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
         "                          every run and replay on the server at this Unix socket\n"
         "  -h HOST, --host HOST    or at this TCP host (default 127.0.0.1)\n"
         "  -p PORT, --port PORT    and port (default 8765)\n"
         "  --server 'COMMAND'      a fresh server for every run and every replay, started by\n"
         "                          sh -c COMMAND with {socket} replaced by a new socket path\n"
         "  -w MS, --wait MS        a step whose reply takes longer than MS waits (default 500)\n"
         "  --blocked STATEMENT, --session-id STATEMENT\n"
         "                          the server says which step waits for a lock, as conctest\n"
         "                          --help describes; --blocked postgres for PostgreSQL\n"
         "  --begin 'STATEMENT'     the statement that opens each session's transaction, in\n"
         "                          place of the cases' begin (default: begin), for instance\n"
         "                          'begin isolation level repeatable read'\n"
         "  --error-prefix TEXT     a reply starting with TEXT is an error; repeatable\n"
         "                          (default: ERROR and ABORTED)\n"
         "  --catalogue DIR         the catalogue's NAME.spec files (default: the installed\n"
         "                          share/conctest/anomalies beside the program's bin\n"
         "                          directory, else the source tree's anomalies/ when run\n"
         "                          from the build tree)\n"
         "  --json FILE             also write the table and the verdict as JSON to FILE\n"
         "  -v, --verbose           show the catalogue used, each case's transcript and the\n"
         "                          judge's lines\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "Exit status: 0 every case ran and was judged; 3 a case could not be judged (a step\n"
         "given up, or the judge undecided); 1 a server could not be reached or started, or a\n"
         "file could not be read or written; 2 bad command line.\n";
}
