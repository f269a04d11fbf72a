#include "dbclient_program/dbclient_app.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "client/connection.h"
#include "common/whole_file.h"
#include "dbclient_program/dbclient_options.h"
#include "dbclient_program/script_lines.h"
#include "dbclient_program/script_play.h"
#include "suite/unified_diff.h"

namespace dbclient_program {

namespace {

constexpr const char* PROGRAM = "dbclient";

int fail(std::FILE* err, const std::string& message, int status) {
  std::fprintf(err, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

// A file named on the command line, read whole: its content, or why it cannot be used.
common::Status read_named_file(const std::string& path, std::string& content) {
  bool found = false;
  common::Status read = common::read_whole_file(path, content, found);
  if (!read.ok()) return read;
  if (!found) return common::Status::failure("cannot read " + path + ": No such file or directory");
  return common::Status();
}

// The name a script has in the transcript: its file name without the directories, so that the
// transcript is the same wherever the script is played from.
std::string shown_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Colour only for a terminal that is not marked dumb, and not when NO_COLOR is set.
bool wants_colour(std::FILE* out) {
  const char* term = std::getenv("TERM");
  return isatty(fileno(out)) && std::getenv("NO_COLOR") == nullptr &&
         !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

struct Script {
  std::string name;
  std::vector<std::string> statements;
};

// Plays every script over one connection into transcript; returns the exit status the play
// earns (0 or EXIT_SERVER_TROUBLE), each trouble told on err.
int play_all(const DbclientOptions& options, const std::vector<Script>& scripts,
             Transcript& transcript, std::FILE* err) {
  dbclient::ServerAddress address;
  address.unix_socket_path = options.socket_path;
  address.host = options.host;
  address.port = options.port;
  dbclient::ConnectOptions connect;
  connect.timeout_ms = options.wait_ms;
  dbclient::Connection connection = dbclient::connect_server(address, connect);
  if (!connection.open()) {
    return fail(err, connection.status.message(), EXIT_SERVER_TROUBLE);
  }
  int status = 0;
  for (const Script& script : scripts) {
    transcript.add(script_line(script.name));
    PlayResult played =
        play_script(connection.fd, script.name, script.statements, options.wait_ms, transcript);
    for (const std::string& problem : played.problems) fail(err, problem, 0);
    if (played.end != PlayEnd::COMPLETE) status = EXIT_SERVER_TROUBLE;
    if (played.end == PlayEnd::SERVER_GONE || played.end == PlayEnd::NO_REPLY) break;
  }
  close(connection.fd);
  return status;
}

}  // namespace

int run_dbclient(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  DbclientOptions options;
  DbclientParse outcome = DbclientParse::RUN;
  common::Status parsed = parse_dbclient_options(args, options, outcome);
  if (!parsed.ok()) {
    return fail(err, parsed.message() + " (see dbclient --help)", EXIT_BAD_COMMAND_LINE);
  }
  if (outcome == DbclientParse::HELP) {
    std::fputs(dbclient_usage().c_str(), out);
    return 0;
  }
  if (outcome == DbclientParse::VERSION) {
    std::fprintf(out, "%s %s\n", PROGRAM, DBCLIENT_VERSION);
    return 0;
  }

  // Every file is read before anything is sent.
  std::vector<Script> scripts;
  for (const std::string& path : options.scripts) {
    std::string text;
    if (common::Status read = read_named_file(path, text); !read.ok()) {
      return fail(err, read.message(), EXIT_BAD_COMMAND_LINE);
    }
    scripts.push_back({shown_name(path), script_statements(text)});
  }
  std::string expected;
  if (!options.expected_path.empty()) {
    if (common::Status read = read_named_file(options.expected_path, expected); !read.ok()) {
      return fail(err, read.message(), EXIT_BAD_COMMAND_LINE);
    }
  }

  Transcript transcript;
  const bool printed = options.expected_path.empty() && options.record_path.empty();
  if (printed) transcript.echo = out;
  int status = play_all(options, scripts, transcript, err);

  if (!options.record_path.empty()) {
    if (common::Status written = common::write_whole_file(options.record_path, transcript.text);
        !written.ok()) {
      return fail(err, written.message(), EXIT_BAD_COMMAND_LINE);
    }
  }
  if (!options.expected_path.empty()) {
    std::string diff = suite::unified_diff(expected, transcript.text, options.expected_path,
                                           "transcript", wants_colour(out));
    if (!diff.empty()) {
      std::fputs(diff.c_str(), out);
      if (status == 0) status = EXIT_DIFFERS;
    }
  }
  std::fflush(out);
  return status;
}

}  // namespace dbclient_program
