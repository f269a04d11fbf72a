/*
 * Runs a server process from its command line to its exit status. Signals, database and listener
 * are set up in that order, then the event loop runs until the stop descriptor becomes readable. A
 * step that fails returns at once through fail(), and the destructors of the locals undo the
 * earlier steps. They run in reverse order, so the sessions close before the socket, and both
 * before the scratch directory goes.
 */
#include "refserver/noisolation/no_isolation_app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "common/status.h"
#include "refserver/app/server_options.h"
#include "refserver/loop/listener.h"
#include "refserver/loop/server.h"
#include "refserver/loop/stop_signal.h"
#include "refserver/noisolation/no_isolation_session.h"
#include "refserver/sqlite/database_file.h"

namespace refserver {
namespace {

using common::Status;

constexpr const char* PROGRAM = "noisolation-server";

constexpr const char* NO_ISOLATION_HELP =
    "Usage: noisolation-server [-s SOCKET_PATH | -h HOST -p PORT] [-d DATABASE_FILE]\n"
    "       noisolation-server --help | --version\n"
    "A test server of the statement protocol with no isolation at all: every statement runs at\n"
    "once, in autocommit, on one shared SQLite database; begin, commit, rollback, abort and the\n"
    "other transaction-control statements answer OK and do nothing. Replies as refserver's.\n"
    "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
    "                        listen on this Unix-domain socket (it must not exist yet)\n"
    "  -h HOST, --host HOST  otherwise listen on TCP at this host (default 127.0.0.1)\n"
    "  -p PORT, --port PORT  and this port (default 8765; 0 takes any free port)\n"
    "  -d DATABASE_FILE      run on this database file (default: a fresh one, removed on exit)\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n"
    "It serves until SIGINT, SIGTERM or SIGHUP.\n"
    "\n"
    "Exit status: 0 after a stop by SIGINT or SIGTERM; 1 when it cannot start; 2 bad command\n"
    "line.\n";

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

}  // namespace

int run_no_isolation_server(int argc, char** argv) {
  ServerOptions options;
  const Status parsed = parse_server_options(argc, argv, options, {PROGRAM, false});
  if (!parsed.ok()) return fail(parsed.message(), EXIT_BAD_COMMAND_LINE);
  if (options.show_help) {
    // The flush makes a failed write, such as one to a full disk, show in the exit status.
    return std::fputs(NO_ISOLATION_HELP, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
  }
  if (options.show_version) {
    return std::printf("%s %s\n", PROGRAM, NO_ISOLATION_VERSION) < 0 || std::fflush(stdout) != 0
               ? 1
               : 0;
  }
  raise_descriptor_limit();
  StopSignal stop_signal;
  // Installed before anything needs cleaning up: a signal during start-up does not kill the
  // process, but leaves a byte in the pipe, and run() returns after its first poll.
  const Status installed = stop_signal.install();
  if (!installed.ok()) return fail(installed.message());

  ScratchDirectory scratch;  // declared first so that it is removed last
  std::string database_path = options.database_path;
  if (database_path.empty()) {
    const Status created = scratch.create();
    if (!created.ok()) return fail(created.message());
    database_path = scratch.database_path();
  }
  const Status prepared = prepare_database(database_path);
  if (!prepared.ok()) return fail(prepared.message());
  Listener listener;
  // Clients can connect from here on and wait in the backlog until run() accepts them, so the
  // database must be ready by now.
  const Status opened = listener.open(options.socket_path, options.host, options.port);
  if (!opened.ok()) return fail(opened.message());

  // The factory runs once for each accepted client, with the same path, so that all sessions work
  // on one database. A failed status is passed on, and the server answers that client's statements
  // with its message.
  Server server(
      listener,
      [database_path](std::unique_ptr<EngineSession>& session) -> Status {
        std::unique_ptr<NoIsolationSession> opened_session;
        Status status = NoIsolationSession::open(database_path, opened_session);
        session = std::move(opened_session);
        return status;
      },
      database_path);
  std::printf("%s: listening on %s (database %s, no isolation)\n", PROGRAM,
              listener.address().c_str(), database_path.c_str());
  // Into a pipe or file stdout is block-buffered, so without this a program waiting for the line
  // would not see it while the server runs.
  std::fflush(stdout);
  const Status served = server.run(stop_signal.fd());
  if (!served.ok()) return fail(served.message());
  return 0;
}

}  // namespace refserver
