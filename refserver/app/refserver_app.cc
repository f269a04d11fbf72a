#include "refserver/app/refserver_app.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/error_text.h"
#include "common/status.h"
#include "refserver/app/server_options.h"
#include "refserver/loop/listener.h"
#include "refserver/loop/server.h"
#include "refserver/loop/stop_signal.h"
#include "refserver/sqlite/database_file.h"
#include "refserver/sqlite/sqlite_engine.h"
#ifdef REFSERVER_WITH_POSTGRES
#include "refserver/postgres/libpq_on_demand.h"
#include "refserver/postgres/pg_engine.h"
#include "refserver/postgres/pg_fresh_database.h"
#endif

namespace refserver {
namespace {

using common::Status;

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "refserver: %s\n", message.c_str());
  return status;
}

// Prints text on standard output; the exit status.
int print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    return fail(common::system_error("cannot write standard output"));
  }
  return 0;
}

// Prints the line that tells the server is ready, which whoever started it waits for. Fails with
// "cannot write the ready line to standard output: TEXT" when it cannot be written: nobody would
// learn that the server is ready.
Status print_ready_line(const std::string& line) {
  errno = 0;
  if (std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) >= 0 &&
      std::fflush(stdout) == 0) {
    return Status();
  }
  const int error = errno;
  return Status::failure(
      common::system_error("cannot write the ready line to standard output", error), error);
}

// Serves PostgreSQL: each client gets its own connection made with `conninfo`.
int run_on_postgres(const ServerOptions& options, const StopSignal& stop_signal) {
#ifdef REFSERVER_WITH_POSTGRES
  const Status loaded = load_libpq();
  if (!loaded.ok()) return fail(loaded.message());
  const Status checked = check_pg_conninfo(options.postgres_conninfo);
  if (!checked.ok()) {
    return fail("invalid --postgres connection string: " + checked.message(),
                EXIT_BAD_COMMAND_LINE);
  }
  // Declared before the listener and the server: a return before the run drops it on the way out.
  // After the run, which closes every client's connection, it is dropped explicitly.
  PgFreshDatabase fresh;
  std::string conninfo = options.postgres_conninfo;
  if (options.fresh_database) {
    const Status created = fresh.create(conninfo);
    if (!created.ok()) return fail("cannot create a fresh database: " + created.message());
    conninfo = fresh.client_conninfo();
  }
  Listener listener;
  const Status opened = listener.open(options.socket_path, options.host, options.port);
  if (!opened.ok()) return fail(opened.message());
  Server server(listener, pg_session_factory(conninfo), "PostgreSQL");
  // The connection string is not shown: it may hold a password.
  std::string ready = "refserver: listening on " + listener.address() + " (PostgreSQL";
  if (options.fresh_database) ready += ", database " + fresh.name();
  const Status announced = print_ready_line(ready + ")");
  if (!announced.ok()) return fail(announced.message());
  const Status served = server.run(stop_signal.fd());
  if (!served.ok()) fail(served.message());
  const Status dropped = fresh.drop();
  if (!dropped.ok()) return fail("cannot drop database " + fresh.name() + ": " + dropped.message());
  return served.ok() ? 0 : 1;
#else
  (void)options;
  (void)stop_signal;
  return fail("--postgres is not available: this refserver was built without libpq");
#endif
}

}  // namespace

int run_refserver(int argc, char** argv) {
  ServerOptions options;
  const Status parsed = parse_server_options(argc, argv, options);
  if (!parsed.ok()) return fail(parsed.message(), EXIT_BAD_COMMAND_LINE);
  if (options.show_help) return print(HELP_TEXT);
  if (options.show_version) return print(version_line().c_str());
  raise_descriptor_limit();
  // Before anything needs removing: a signal during start-up then stops the server cleanly right
  // after its start-up line, and the temporary directory is removed on the way out.
  StopSignal stop_signal;
  const Status installed = stop_signal.install();
  if (!installed.ok()) return fail(installed.message());
  if (options.postgres) return run_on_postgres(options, stop_signal);

  ScratchDirectory scratch;  // declared before the server and listener so that it is removed last
  std::string database_path = options.database_path;
  Durability durability = Durability::FULL;
  if (database_path.empty()) {
    const Status created = scratch.create();
    if (!created.ok()) return fail(created.message());
    database_path = scratch.database_path();
    durability = Durability::NONE;
  }
  const Status prepared = prepare_database(database_path, durability);
  if (!prepared.ok()) return fail(prepared.message());

  Listener listener;
  const Status opened = listener.open(options.socket_path, options.host, options.port);
  if (!opened.ok()) return fail(opened.message());

  if (!listener.local_only()) {
    std::fprintf(stderr,
                 "refserver: warning: listening on %s, which other machines may reach; there is "
                 "no authentication, anyone who connects can run any statement\n",
                 listener.address().c_str());
  }

  Server server(listener, sqlite_session_factory(database_path, durability), database_path);
  const Status announced = print_ready_line("refserver: listening on " + listener.address() +
                                            " (database " + database_path + ")");
  if (!announced.ok()) return fail(announced.message());
  const Status served = server.run(stop_signal.fd());
  if (!served.ok()) return fail(served.message());
  return 0;
}

}  // namespace refserver
