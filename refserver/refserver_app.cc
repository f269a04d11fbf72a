#include "refserver/refserver_app.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "refserver/database_file.h"
#include "refserver/listener.h"
#include "refserver/server.h"
#include "refserver/server_options.h"
#include "refserver/stop_signal.h"
#include "serverio/system_error.h"
#ifdef REFSERVER_WITH_POSTGRES
#include "refserver/libpq_on_demand.h"
#include "refserver/pg_engine.h"
#include "refserver/pg_fresh_database.h"
#endif

namespace refserver {
namespace {

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "refserver: %s\n", message.c_str());
  return status;
}

// Prints text on standard output; the exit status.
int print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    return fail(serverio::system_error("cannot write standard output"));
  }
  return 0;
}

// Prints the line that tells the server is ready, which whoever started it waits for. False when
// it cannot be written (the reason is in errno): nobody would learn that the server is ready.
bool print_ready_line(const std::string& line) {
  errno = 0;
  if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) < 0) return false;
  return std::fflush(stdout) == 0;
}

constexpr const char* READY_LINE_FAILURE = "cannot write the ready line to standard output";

// Serves PostgreSQL: each client gets its own connection made with `conninfo`.
int run_on_postgres(const ServerOptions& options, const StopSignal& stop_signal) {
  std::string error;
#ifdef REFSERVER_WITH_POSTGRES
  if (!load_libpq(error)) return fail(error);
  if (!check_pg_conninfo(options.postgres_conninfo, error)) {
    return fail("invalid --postgres connection string: " + error, EXIT_BAD_COMMAND_LINE);
  }
  // Declared before the listener and the server: a return before the run drops it on the way out.
  // After the run, which closes every client's connection, it is dropped explicitly.
  PgFreshDatabase fresh;
  std::string conninfo = options.postgres_conninfo;
  if (options.fresh_database) {
    if (!fresh.create(conninfo, error)) return fail("cannot create a fresh database: " + error);
    conninfo = fresh.client_conninfo();
  }
  Listener listener;
  if (!listener.open(options, error)) return fail(error);
  Server server(listener, pg_session_factory(conninfo), "PostgreSQL");
  // The connection string is not shown: it may hold a password.
  std::string ready = "refserver: listening on " + listener.address() + " (PostgreSQL";
  if (options.fresh_database) ready += ", database " + fresh.name();
  if (!print_ready_line(ready + ")")) return fail(serverio::system_error(READY_LINE_FAILURE));
  bool served = server.run(stop_signal.fd());
  if (!fresh.drop(error)) return fail("cannot drop database " + fresh.name() + ": " + error);
  return served ? 0 : 1;
#else
  (void)options;
  (void)stop_signal;
  (void)error;
  return fail("--postgres is not available: this refserver was built without libpq");
#endif
}

}  // namespace

int run_refserver(int argc, char** argv) {
  ServerOptions options;
  std::string error;
  if (!parse_server_options(argc, argv, options, error)) {
    return fail(error, EXIT_BAD_COMMAND_LINE);
  }
  if (options.show_help) return print(HELP_TEXT);
  if (options.show_version) return print(version_line().c_str());
  raise_descriptor_limit();
  // Before anything needs removing: a signal during start-up then stops the server right after
  // its start-up line instead of killing it with the temporary directory left behind.
  StopSignal stop_signal;
  if (!stop_signal.install()) return fail("cannot install the SIGINT and SIGTERM handlers");
  if (options.postgres) return run_on_postgres(options, stop_signal);

  ScratchDirectory scratch;  // declared before the server and listener so that it is removed last
  std::string database_path = options.database_path;
  Durability durability = Durability::FULL;
  if (database_path.empty()) {
    if (!scratch.create(error)) return fail(error);
    database_path = scratch.database_path();
    durability = Durability::NONE;
  }
  if (!prepare_database(database_path, error, durability)) return fail(error);

  Listener listener;
  if (!listener.open(options, error)) return fail(error);

  if (!listener.local_only()) {
    std::fprintf(stderr,
                 "refserver: warning: listening on %s, which other machines may reach; there is "
                 "no authentication, anyone who connects can run any statement\n",
                 listener.address().c_str());
  }

  Server server(listener, database_path, durability);
  if (!print_ready_line("refserver: listening on " + listener.address() + " (database " +
                        database_path + ")")) {
    return fail(serverio::system_error(READY_LINE_FAILURE));
  }
  if (!server.run(stop_signal.fd())) return 1;
  return 0;
}

}  // namespace refserver
