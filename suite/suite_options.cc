/*
 * Turns the command line of conctest-suite into a SuiteOptions and holds the usage and version
 * texts. A table of option specs drives a common::OptionReader, and parse_suite_options loops over
 * what it yields: operands become paths, flags are set in place, options with a value go through
 * store_value, and --help or --version ends the reading at once. Rules that tie several options
 * together wait until the loop is over, because options may come in any order. The first problem
 * met is returned as a failed Status that carries its message.
 */
#include "suite/suite_options.h"

#include <optional>

#include "common/option_reader.h"
#include "conctest/run_options.h"

namespace suite {

namespace {

// Every option; --help and --version are read by parse_suite_options itself.
constexpr common::OptionSpec OPTIONS[] = {
    {'s', "socket", true},     {'h', "host", true},     {'p', "port", true},
    {'w', "wait", true},       {'j', "jobs", true},     {0, "server", true},
    {0, "junit", true},        {0, "session-id", true}, {0, "blocked", true},
    {0, "error-prefix", true}, {0, "record", false},    {0, "judge", false},
    {0, "ordered", false},     {0, "help", false},      {0, "version", false},
    {0, "final", true},
};

// Stores the value of the option with this long name; fails when the value is not acceptable.
common::Status store_value(const std::string& name, const std::string& value,
                           SuiteOptions& options) {
  // The reader hands over the long name for short options too, so -s arrives here as "socket" and
  // the chain need not know the letters.
  if (name == "socket") {
    options.socket_path = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    return common::read_port(value, options.port);
  } else if (name == "wait") {
    return conctest::read_wait_ms(value, options.wait_ms);
  } else if (name == "jobs") {
    // parse_decimal gives no value outside 1 to 256, so "0" is refused here and the cast to int
    // below cannot lose anything.
    std::optional<uint64_t> jobs = common::parse_decimal(value, 1, 256);
    if (!jobs) return common::Status::failure("bad job count '" + value + "' (1 to 256)");
    options.jobs = static_cast<int>(*jobs);
  } else if (name == "session-id") {
    options.session_id = value;
  } else if (name == "blocked") {
    options.blocked = value;
  } else if (name == "server") {
    options.server_command = value;
  } else if (name == "error-prefix") {
    // Every text starts with the empty text, so an empty prefix would turn each reply into an
    // error.
    if (value.empty()) {
      return common::Status::failure("--error-prefix takes a text that is not empty");
    }
    options.error_prefixes.push_back(value);
  } else if (name == "final") {
    // A value made of blanks, tabs and line ends only has no other character to find, so this
    // covers "" as well as " ". A statement with blanks around it is stored unchanged.
    if (value.find_first_not_of(" \t\r\n") == std::string::npos) {
      return common::Status::failure("--final takes a statement, not an empty text");
    }
    options.final_sqls.push_back(value);
  } else {
    // This branch takes whatever name was not tested above, which is only "junit" with the present
    // table. A new option with a value needs its own branch before it, or its value would land in
    // junit_path.
    options.junit_path = value;
  }
  return common::Status();
}

}  // namespace

common::Status parse_suite_options(const std::vector<std::string>& args, SuiteOptions& options,
                                   OptionsOutcome& outcome) {
  // A failure leaves RUN here too, so a caller must look at the returned status before the
  // outcome.
  outcome = OptionsOutcome::RUN;
  common::OptionReader reader(args, OPTIONS, true);
  common::ReadOption read;
  while (reader.next(read)) {
    const std::string& option = read.name;
    if (read.kind == common::ReadOption::OPERAND) {
      options.paths.push_back(read.value);
      continue;
    }
    // The comma expression sets the outcome and then yields an ok status. Returning here skips all
    // the checks below, so --help needs no PATH.
    if (option == "help") return outcome = OptionsOutcome::HELP, common::Status();
    if (option == "version") return outcome = OptionsOutcome::VERSION, common::Status();
    // The nested conditional names one of three bool members, and the assignment sets that member.
    // A new flag has to be added both to this test and to the choice; otherwise it would go on to
    // store_value.
    if (option == "record" || option == "judge" || option == "ordered") {
      (option == "record"  ? options.record
       : option == "judge" ? options.judge
                           : options.ordered) = true;
      continue;
    }
    common::Status stored = store_value(option, read.value, options);
    if (!stored.ok()) return stored;
  }
  // next() returns false at the end of the arguments and also on a bad one, and only the status
  // tells which. This has to come first: for "-x d" the loop stops before "d" is read, and the
  // user would otherwise be told that no path was given.
  if (!reader.status().ok()) return reader.status();
  // Makes options.probe out of the raw --session-id and --blocked texts. It runs after the loop
  // because it also needs the final wait_ms, and -w may stand after --blocked.
  common::Status probe = conctest::probe_statements(reader, options.session_id, options.blocked,
                                                    options.wait_ms, options.probe);
  if (!probe.ok()) return probe;
  // The reader is passed along because host and port have defaults: the value 8765 alone cannot
  // tell "-p 8765" from no -p at all.
  common::Status server =
      common::check_server_choice(reader, options.socket_path, options.server_command);
  if (!server.ok()) return server;
  // An empty junit_path otherwise means that the option was not given, so "--junit=" can only be
  // noticed by asking the reader.
  if (reader.given("junit") && options.junit_path.empty()) {
    return common::Status::failure("empty --junit path");
  }
  // read_wait_ms refuses negative numbers, so a negative value here is the default -1, meaning no
  // -w. With "-w 0" the check passes.
  if (options.judge && options.wait_ms < 0) {
    return common::Status::failure("--judge needs -w MS: it judges the waiting run");
  }
  if (!options.judge && (options.ordered || !options.error_prefixes.empty())) {
    return common::Status::failure("--error-prefix and --ordered go with --judge only");
  }
  // Looking at the list is enough to know whether --final was given, since store_value has already
  // refused blank statements.
  if (!options.judge && !options.final_sqls.empty()) {
    return common::Status::failure("--final goes with --judge only");
  }
  if (options.paths.empty()) return common::Status::failure("no case file or directory given");
  return common::Status();
}

std::string suite_usage() {
  return "Usage: conctest-suite [-s SOCKET_PATH | -h HOST -p PORT | --server 'COMMAND'] [-w MS]\n"
         "                      [--blocked STATEMENT [--session-id STATEMENT]]\n"
         "                      [--record] [-j N] [--junit FILE]\n"
         "                      [--judge [--error-prefix TEXT]... [--ordered]\n"
         "                      [--final STATEMENT]...] PATH...\n"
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
         "  --final STATEMENT     (with --judge, repeatable) read the database with STATEMENT\n"
         "                        after each run and each complete serial replay, compared\n"
         "                        like any reply (after a case's own '# judge: final' lines)\n"
         "  --help                print this text and exit\n"
         "  --version             print the version and exit\n"
         "\n"
         "Exit status: 0 every case passed (with --record: every case ran); 1 a case failed or\n"
         "is new; 3 (with --judge) the only cases that failed are undecided because their setup,\n"
         "a begin or a final read was refused, nothing committed or a replay got no reply;\n"
         "2 bad command line.\n";
}

std::string suite_version_line() { return std::string("conctest-suite ") + SUITE_VERSION + "\n"; }

}  // namespace suite
