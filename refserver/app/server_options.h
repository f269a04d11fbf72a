// The command line of refserver, and of the other servers on its loop (noisolation-server):
// where to listen, and which database file or PostgreSQL server to use.
#pragma once

#include <string>

#include "common/status.h"

namespace refserver {

constexpr const char* DEFAULT_HOST = "127.0.0.1";
constexpr int DEFAULT_PORT = 8765;

struct ServerOptions {
  std::string socket_path;  // Unix-domain socket to listen on; empty selects TCP
  std::string host = DEFAULT_HOST;
  int port = DEFAULT_PORT;        // 0 lets the system pick a free port
  std::string database_path;      // empty: a fresh database in a temporary directory
  bool postgres = false;          // serve PostgreSQL, not SQLite
  std::string postgres_conninfo;  // the libpq connection string of each client's connection
  bool fresh_database = false;    // --fresh-database: a database of its own on that server
  bool show_help = false;         // --help: print HELP_TEXT and exit; the other options are unused
  bool show_version = false;      // --version: print VERSION_LINE and exit; likewise
};

// The exit status of a bad command line; 1 is for failures once the command line is read.
constexpr int EXIT_BAD_COMMAND_LINE = 2;

// The hint that ends refserver's command-line errors (all but a bad port's).
constexpr const char* HELP_HINT = " (see refserver --help)";

// The program whose command line is read: its name, for the hint " (see NAME --help)", and
// whether it takes --postgres and --fresh-database.
struct ServerProgram {
  const char* name;
  bool serves_postgres;
};

constexpr ServerProgram REFSERVER_PROGRAM{"refserver", true};

// What `refserver --help` prints on standard output.
constexpr const char* HELP_TEXT =
    "Usage: refserver [-s SOCKET_PATH] [-h HOST] [-p PORT]\n"
    "                 [-d DATABASE_FILE | --postgres CONNINFO [--fresh-database]]\n"
    "       refserver --help | --version\n"
    "A reference server of the statement protocol, backed by SQLite (or PostgreSQL): one\n"
    "connection to the database per client, every statement answered with one reply.\n"
    "\n"
    "  -s SOCKET_PATH, --socket SOCKET_PATH\n"
    "                        listen on this Unix-domain socket (it must not exist yet)\n"
    "  -h HOST, --host HOST  otherwise listen on TCP at this host (default 127.0.0.1)\n"
    "  -p PORT, --port PORT  and this port (default 8765; 0 takes any free port)\n"
    "  -d DATABASE_FILE      run on this database file, created when absent and kept\n"
    "                        (default: a fresh database in a temporary directory)\n"
    "  --postgres CONNINFO   serve PostgreSQL instead: each client gets its own connection\n"
    "                        made with this libpq connection string\n"
    "  --fresh-database      with --postgres: create a database with a unique name on that\n"
    "                        server at start, connect every client to it, drop it on exit\n"
    "  --help                print this text and exit\n"
    "  --version             print the version and exit\n"
    "\n"
    "It serves until SIGINT, SIGTERM or SIGHUP.\n"
    "Exit status: 0 after a clean stop; 1 when it cannot start or serve; 2 for a bad command\n"
    "line.\n";

// What `refserver --version` prints on standard output.
std::string version_line();

// Parses `refserver [-s SOCKET_PATH] [-h HOST] [-p PORT] [-d DATABASE_FILE | --postgres
// CONNINFO]` (with --socket, --host and --port for the first three), or --help or --version
// (which set show_help or show_version and end the parse); without program.serves_postgres,
// --postgres and --fresh-database are unknown options. Fails, of kind bad input, with one line
// (without the program's name and without a line end) for an unknown option, a missing argument,
// a port that is not a number from 0 to 65535, both -d and --postgres, --fresh-database without
// --postgres, or an operand.
common::Status parse_server_options(int argc, char** argv, ServerOptions& options,
                                    const ServerProgram& program = REFSERVER_PROGRAM);

}  // namespace refserver
