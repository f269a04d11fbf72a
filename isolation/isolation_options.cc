/*
 * Turns the argument list into an IsolationOptions in one pass, then checks what only the complete
 * line can show. The loop in parse_isolation_options takes one option at a time from the reader,
 * sets the flags itself and hands each option with a value to store_value, which checks and stores
 * it. The choice of server and the probe statements wait until the loop ends, because options may
 * come in any order. The first failure is returned as it stands, with the fields stored before it
 * left filled in.
 */
#include "isolation/isolation_options.h"

#include <optional>

#include "common/option_reader.h"
#include "conctest/run_options.h"

namespace isolation {

namespace {

// Every option; --help, --version and -v are read by parse_isolation_options itself.
constexpr common::OptionSpec OPTIONS[] = {
    {'s', "socket", true},      {'h', "host", true},       {'p', "port", true},
    {'w', "wait", true},        {0, "server", true},       {0, "begin", true},
    {0, "catalogue", true},     {0, "error-prefix", true}, {0, "json", true},
    {0, "blocked", true},       {0, "session-id", true},   {'v', "verbose", false},
    {0, "reuse-tables", false}, {0, "help", false},        {0, "version", false},
    {0, "final", true},
};

// Stores the value of the option with this long name; fails when the value is not acceptable.
// A socket path and a --server command are checked here, as they come.
common::Status store_value(const std::string& name, const std::string& value,
                           IsolationOptions& options) {
  // The chain ends in a plain else that stands for --json, so a new option with a value needs a
  // branch of its own here as well as its row in OPTIONS; otherwise its value would be stored as
  // the JSON path.
  if (name == "socket" || name == "server") {
    common::Status checked = common::check_server_value(name, value);
    if (!checked.ok()) return checked;
    (name == "socket" ? options.socket_path : options.server_command) = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    // read_port gets the field to fill, and its Status is the result of the whole call: "-p 0"
    // comes back as "bad port '0' (1 to 65535)".
    return common::read_port(value, options.port);
  } else if (name == "wait") {
    return conctest::read_wait_ms(value, options.wait_ms);
  } else if (name == "begin") {
    // True when nothing but blanks and semicolons is left, the empty value included: " ; " is
    // refused, while "; begin" passes because of its 'b'. A value that passes is stored untrimmed.
    if (value.find_first_not_of(" \t\n\r;") == std::string::npos) {
      return common::Status::failure("empty --begin statement");
    }
    options.begin = value;
  } else if (name == "catalogue") {
    if (value.empty()) return common::Status::failure("empty --catalogue directory");
    options.catalogue = value;
  } else if (name == "error-prefix") {
    if (value.empty()) return common::Status::failure("empty --error-prefix");
    // Appends, so "--error-prefix ERR --error-prefix=FAIL" keeps both in the order given. One
    // entry is enough to replace the judge's default, which applies to an empty list only.
    options.error_prefixes.push_back(value);
  } else if (name == "final") {
    if (value.find_first_not_of(" \t\n\r;") == std::string::npos) {
      return common::Status::failure("empty --final statement");
    }
    options.final_sqls.push_back(value);
  } else if (name == "blocked" || name == "session-id") {
    // Checked once every option is read (probe_statements).
    (name == "blocked" ? options.probe.blocked : options.probe.session_id) = value;
  } else {
    if (value.empty()) return common::Status::failure("empty --json path");
    options.json_path = value;
  }
  return common::Status();
}

}  // namespace

common::Status parse_isolation_options(const std::vector<std::string>& args,
                                       IsolationOptions& options, IsolationParse& outcome) {
  // Set before anything can fail, so a failed parse also leaves RUN here; a caller has to look at
  // the Status before the outcome.
  outcome = IsolationParse::RUN;
  common::OptionReader reader(args, OPTIONS, false);
  common::ReadOption read;
  while (reader.next(read)) {
    const std::string& option = read.name;
    if (read.kind == common::ReadOption::OPERAND) {
      return common::Status::failure("unexpected operand '" + read.value + "'");
    }
    // The comma operator sets outcome, then yields a fresh Status as the value returned. Returning
    // from inside the loop skips the checks after it, so --help works without a valid choice of
    // server; a bad value earlier on the line, as in "-w ten --help", still fails first.
    if (option == "help") return outcome = IsolationParse::HELP, common::Status();
    if (option == "version") return outcome = IsolationParse::VERSION, common::Status();
    // Flags carry no value and must not reach store_value, whose last branch would treat them as
    // --json.
    if (option == "verbose") {
      options.verbose = true;
      continue;
    }
    if (option == "reuse-tables") {
      options.reuse_tables = true;
      continue;
    }
    common::Status stored = store_value(option, read.value, options);
    if (!stored.ok()) return stored;
  }
  // next() ends the loop both at the end of the line and at an option it cannot read, such as
  // "--frob" or a "--json" without its value; only the reader's status tells the two apart. It
  // comes before the checks below so that they judge a line that was read to its end.
  if (!reader.status().ok()) return reader.status();
  // The reader is passed along because the fields alone cannot show that -h or -p was given: both
  // have defaults, so "-p 8765" leaves the same port as no -p at all.
  common::Status server =
      common::check_server_choice(reader, options.socket_path, options.server_command);
  if (!server.ok()) return server;
  // options.probe holds the raw option texts until here and receives the finished statements from
  // the call below. The copy keeps input and output apart: with "--blocked postgres",
  // given.blocked stays "postgres" while options.probe takes the preset's statements.
  const conctest::BlockedProbeStatements given = options.probe;
  // The session id goes before the blocked statement in this call. options.wait_ms is final by
  // now, wherever -w stood on the line.
  common::Status probe = conctest::probe_statements(reader, given.session_id, given.blocked,
                                                    options.wait_ms, options.probe);
  if (!probe.ok()) return probe;
  return common::Status();
}

std::string isolation_usage() {
  return "Usage: conctest-isolation [-s SOCKET_PATH | -h HOST -p PORT | --server 'COMMAND']\n"
         "                          [-w MS] [--begin 'STATEMENT'] [--error-prefix TEXT]...\n"
         "                          [--final STATEMENT]...\n"
         "                          [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                          [--catalogue DIR] [--reuse-tables] [--json FILE] [-v]\n"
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
         "  --final STATEMENT       read the database with STATEMENT after each run and each\n"
         "                          complete serial replay, compared like any reply; repeatable\n"
         "  --catalogue DIR         the catalogue's NAME.spec files (default: the installed\n"
         "                          share/conctest/anomalies beside the program's bin\n"
         "                          directory, else the source tree's anomalies/ when run\n"
         "                          from the build tree)\n"
         "  --reuse-tables          run even though the table conctest_test exists (the\n"
         "                          catalogue drops and makes it in every run); without it,\n"
         "                          such a table is left alone and the program stops\n"
         "  --json FILE             also write the table and the verdict as JSON to FILE\n"
         "  -v, --verbose           show the catalogue used, each case's transcript and the\n"
         "                          judge's lines\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "Exit status: 0 every case ran and was judged; 3 a case could not be judged (a step\n"
         "given up, or the judge undecided); 1 a server could not be reached or started, the\n"
         "table conctest_test exists, or a file could not be read or written; 2 bad command\n"
         "line.\n";
}

}  // namespace isolation
