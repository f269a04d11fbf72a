#include "isolation/isolation_options.h"

#include <optional>

#include "common/option_reader.h"
#include "conctest/case_run_command.h"

namespace {

constexpr const char* SOCKET_PLACEHOLDER = "{socket}";

// Every option; --help, --version and -v are read by parse_isolation_options itself.
constexpr OptionSpec OPTIONS[] = {
    {'s', "socket", true},     {'h', "host", true},         {'p', "port", true},
    {'w', "wait", true},       {0, "server", true},         {0, "begin", true},
    {0, "catalogue", true},    {0, "error-prefix", true},   {0, "json", true},
    {0, "blocked", true},      {0, "session-id", true},     {'v', "verbose", false},
    {0, "help", false},        {0, "version", false},
};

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
  OptionReader reader(args, OPTIONS, false);
  ReadOption read;
  while (reader.next(read, error)) {
    const std::string& option = read.name;
    if (read.kind == ReadOption::OPERAND) {
      error = "unexpected operand '" + read.value + "'";
      return IsolationParse::BAD;
    }
    if (option == "help") return IsolationParse::HELP;
    if (option == "version") return IsolationParse::VERSION;
    if (option == "verbose") {
      options.verbose = true;
      continue;
    }
    if (!store_value(option, read.value, options, error)) return IsolationParse::BAD;
    socket_given = socket_given || option == "socket";
    tcp_given = tcp_given || option == "host" || option == "port";
    server_given = server_given || option == "server";
    blocked_given = blocked_given || option == "blocked";
    session_id_given = session_id_given || option == "session-id";
  }
  if (!error.empty()) return IsolationParse::BAD;
  if (int(socket_given) + int(tcp_given) + int(server_given) > 1) {
    error = "-s, -h/-p and --server exclude one another";
    return IsolationParse::BAD;
  }
  if (blocked_given || session_id_given) {
    const BlockedProbeStatements given = options.probe;
    options.probe = {};
    error = probe_statements(session_id_given ? given.session_id.c_str() : nullptr,
                             blocked_given ? given.blocked.c_str() : nullptr, options.wait_ms,
                             options.probe)
                .message();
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
