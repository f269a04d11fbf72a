#include "refserver/refserver_app.h"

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
#endif

namespace refserver {
namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "refserver: %s\n", message.c_str());
  return 1;
}

// Serves PostgreSQL: each client gets its own connection made with `conninfo`.
int run_on_postgres(const ServerOptions& options, const StopSignal& stop_signal) {
  std::string error;
#ifdef REFSERVER_WITH_POSTGRES
  if (!load_libpq(error)) return fail(error);
  if (!check_pg_conninfo(options.postgres_conninfo, error)) {
    return fail("invalid --postgres connection string: " + error);
  }
  Listener listener;
  if (!listener.open(options, error)) return fail(error);
  Server server(listener, pg_session_factory(options.postgres_conninfo), "PostgreSQL");
  // The connection string is not shown: it may hold a password.
  std::printf("refserver: listening on %s (PostgreSQL)\n", listener.address().c_str());
  std::fflush(stdout);
  if (!server.run(stop_signal.fd())) return 1;
  return 0;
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
  if (!parse_server_options(argc, argv, options, error)) return fail(error);
  if (options.show_help) {
    if (std::fputs(HELP_TEXT, stdout) < 0 || std::fflush(stdout) != 0) {
      return fail(serverio::system_error("cannot write the help to standard output"));
    }
    return 0;
  }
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
  std::printf("refserver: listening on %s (database %s)\n", listener.address().c_str(),
              database_path.c_str());
  std::fflush(stdout);
  if (!server.run(stop_signal.fd())) return 1;
  return 0;
}

}  // namespace refserver
