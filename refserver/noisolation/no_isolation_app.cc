#include "refserver/noisolation/no_isolation_app.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "refserver/database_file.h"
#include "refserver/listener.h"
#include "refserver/noisolation/no_isolation_session.h"
#include "refserver/server.h"
#include "refserver/server_options.h"
#include "refserver/stop_signal.h"

namespace refserver {
namespace {

constexpr const char* PROGRAM = "noisolation-server";

constexpr const char* NO_ISOLATION_USAGE =
    "usage: noisolation-server [-s socket_path | -h host -p port] [-d database_file]";

constexpr const char* NO_ISOLATION_HELP =
    "usage: noisolation-server [-s socket_path | -h host -p port] [-d database_file]\n"
    "       noisolation-server --help | --version\n"
    "A test server of the statement protocol with no isolation at all: every statement runs at\n"
    "once, in autocommit, on one shared SQLite database; begin, commit, rollback, abort and the\n"
    "other transaction-control statements answer OK and do nothing. Replies as refserver's.\n"
    "  -s socket_path    listen on this Unix-domain socket (it must not exist yet)\n"
    "  -h host           otherwise listen on TCP at this host (default 127.0.0.1)\n"
    "  -p port           and this port (default 8765; 0 takes any free port)\n"
    "  -d database_file  run on this database file (default: a fresh one, removed on exit)\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "It serves until SIGINT or SIGTERM.\n";

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

bool parse_port(const char* text, int& port) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

enum class Parse { RUN, HELP, VERSION, BAD };

Parse parse(int argc, char** argv, ServerOptions& options, std::string& error) {
  opterr = 0;
  optind = 0;
  constexpr int HELP_OPTION = 256;
  constexpr int VERSION_OPTION = 257;
  static const option LONG_OPTIONS[] = {{"socket", required_argument, nullptr, 's'},
                                        {"host", required_argument, nullptr, 'h'},
                                        {"port", required_argument, nullptr, 'p'},
                                        {"help", no_argument, nullptr, HELP_OPTION},
                                        {"version", no_argument, nullptr, VERSION_OPTION},
                                        {nullptr, 0, nullptr, 0}};
  int option;
  while ((option = getopt_long(argc, argv, ":s:h:p:d:", LONG_OPTIONS, nullptr)) != -1) {
    switch (option) {
      case HELP_OPTION:
        return Parse::HELP;
      case VERSION_OPTION:
        return Parse::VERSION;
      case 's':
        options.socket_path = optarg;
        break;
      case 'h':
        options.host = optarg;
        break;
      case 'p':
        if (!parse_port(optarg, options.port)) {
          error = std::string("invalid port '") + optarg + "' (expected 0 to 65535)";
          return Parse::BAD;
        }
        break;
      case 'd':
        options.database_path = optarg;
        break;
      case ':':
        error = std::string("option ") + argv[optind - 1] + " needs an argument";
        return Parse::BAD;
      default:
        error = std::string("unknown option ") + argv[optind - 1];
        return Parse::BAD;
    }
  }
  if (optind < argc) {
    error = std::string("unexpected operand '") + argv[optind] + "'";
    return Parse::BAD;
  }
  return Parse::RUN;
}

}  // namespace

int run_no_isolation_server(int argc, char** argv) {
  ServerOptions options;
  std::string error;
  switch (parse(argc, argv, options, error)) {
    case Parse::BAD:
      return fail(error + "; " + NO_ISOLATION_USAGE, 2);
    case Parse::HELP:
      return std::fputs(NO_ISOLATION_HELP, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    case Parse::VERSION:
      return std::printf("%s %s\n", PROGRAM, NO_ISOLATION_VERSION) < 0 || std::fflush(stdout) != 0
                 ? 1
                 : 0;
    case Parse::RUN:
      break;
  }
  raise_descriptor_limit();
  StopSignal stop_signal;
  if (!stop_signal.install()) return fail("cannot install the SIGINT and SIGTERM handlers");

  ScratchDirectory scratch;  // declared first so that it is removed last
  std::string database_path = options.database_path;
  if (database_path.empty()) {
    if (!scratch.create(error)) return fail(error);
    database_path = scratch.database_path();
  }
  if (!prepare_database(database_path, error)) return fail(error);
  Listener listener;
  if (!listener.open(options, error)) return fail(error);

  Server server(
      listener,
      [database_path](std::string& open_error) -> std::unique_ptr<EngineSession> {
        return NoIsolationSession::open(database_path, open_error);
      },
      database_path);
  std::printf("%s: listening on %s (database %s, no isolation)\n", PROGRAM,
              listener.address().c_str(), database_path.c_str());
  std::fflush(stdout);
  return server.run(stop_signal.fd()) ? 0 : 1;
}

}  // namespace refserver
