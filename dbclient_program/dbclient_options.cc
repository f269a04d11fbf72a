/*
 * Turns the argument list into DbclientOptions in one pass. common::OptionReader splits the
 * arguments by the OPTIONS table, operands are collected as scripts, and option values go to
 * store_value, which refuses a bad one with a failure status. Rules that span several arguments
 * are checked after the loop, since the arguments may come in any order. --help and --version
 * return from inside the loop and so skip those rules. After a failure, options may be partly
 * filled.
 */
#include "dbclient_program/dbclient_options.h"

#include "common/option_reader.h"

namespace dbclient_program {

namespace {

// Every option; --help and --version are read by parse_dbclient_options itself.
constexpr common::OptionSpec OPTIONS[] = {
    {'s', "socket", true}, {'h', "host", true}, {'p', "port", true}, {'w', "wait", true},
    {0, "expected", true}, {0, "record", true}, {0, "help", false},  {0, "version", false},
};

// Stores the value of the option with this long name; fails when the value is not acceptable.
common::Status store_value(const std::string& name, const std::string& value,
                           DbclientOptions& options) {
  if (name == "socket") {
    // An empty path has to be refused: an empty socket_path stands for TCP, so "-s ''" would
    // otherwise select the default host and port.
    common::Status checked = common::check_server_value(name, value);
    if (!checked.ok()) return checked;
    options.socket_path = value;
  } else if (name == "host") {
    options.host = value;
  } else if (name == "port") {
    return common::read_port(value, options.port);
  } else if (name == "wait") {
    // 0 is accepted, but the default of -1 (no limit) is outside the range and is had by leaving
    // -w out.
    return common::read_wait_ms(value, MAX_WAIT_MS, options.wait_ms);
  } else {
    // --expected and --record end here. An empty path would look the same as the field's default,
    // that is, as the option not given.
    if (value.empty()) return common::Status::failure("empty --" + name + " path");
    (name == "expected" ? options.expected_path : options.record_path) = value;
  }
  return common::Status();
}

}  // namespace

common::Status parse_dbclient_options(const std::vector<std::string>& args,
                                      DbclientOptions& options, DbclientParse& outcome) {
  outcome = DbclientParse::RUN;
  common::OptionReader reader(args, OPTIONS, true);
  common::ReadOption read;
  while (reader.next(read)) {
    if (read.kind == common::ReadOption::OPERAND) {
      options.scripts.push_back(read.value);
      continue;
    }
    // The comma expression sets outcome first and then yields an ok status. Arguments are handled
    // in order, so "--help -p 0" succeeds while "-p 0 --help" fails on the port.
    if (read.name == "help") return outcome = DbclientParse::HELP, common::Status();
    if (read.name == "version") return outcome = DbclientParse::VERSION, common::Status();
    common::Status stored = store_value(read.name, read.value, options);
    if (!stored.ok()) return stored;
  }
  // The loop also ends when the reader meets an error, such as an unknown option or a missing
  // value, so its status must be looked at before the options are relied on.
  if (!reader.status().ok()) return reader.status();
  if (reader.given("socket") && (reader.given("host") || reader.given("port"))) {
    return common::Status::failure("-s and -h/-p exclude one another");
  }
  if (options.scripts.empty()) return common::Status::failure("no script to play");
  return common::Status();
}

// The defaults and exit statuses are written out here by hand, so a change to DbclientOptions or
// to the EXIT_ constants needs the same change in this text.
std::string dbclient_usage() {
  return "Usage: dbclient [-s SOCKET_PATH | -h HOST -p PORT] [-w MS] [--expected FILE]\n"
         "                [--record FILE] SCRIPT...\n"
         "       dbclient --help | --version\n"
         "Plays each statement script over one connection to the server, one statement a\n"
         "line (the line feed removed, nothing else changed), each sent after the reply to\n"
         "the one before, and prints a transcript: a line 'script NAME' per script, each\n"
         "statement as 'LINE: STATEMENT', then its reply as received.\n"
         "\n"
         "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
         "                          the server at this Unix socket\n"
         "  -h HOST, --host HOST    or at this TCP host (default 127.0.0.1)\n"
         "  -p PORT, --port PORT    and port (default 8765)\n"
         "  -w MS, --wait MS        give up a statement whose reply has not come after MS\n"
         "                          milliseconds, and the connect after as long (default:\n"
         "                          wait without limit)\n"
         "  --expected FILE         compare the transcript with FILE instead of printing it:\n"
         "                          nothing when they are the same, else a unified diff\n"
         "  --record FILE           write the transcript to FILE (replaced whole, never half\n"
         "                          written) instead of printing it\n"
         "  --help                  print this text and exit\n"
         "  --version               print the version and exit\n"
         "\n"
         "A script that cannot be read is refused before anything is sent. A line that ends\n"
         "the play early ('... line N ended by the server: ...', '... line N given up: ...')\n"
         "is in the transcript and, as 'dbclient: SCRIPT:N: ...', on standard error.\n"
         "\n"
         "Exit status: 0 every statement was answered (and the transcript is the same as\n"
         "--expected's FILE); 1 the transcript differs from FILE; 3 the server could not be\n"
         "reached, went away or did not answer within -w, or sent bytes while no statement\n"
         "was in flight; 2 bad command line, a script or FILE that cannot be read, or a\n"
         "--record FILE that cannot be written.\n";
}

}  // namespace dbclient_program
