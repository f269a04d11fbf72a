// The command line of refserver: where to listen, and which database file or PostgreSQL
// server to use.
#pragma once

#include <string>

namespace refserver {

constexpr const char* DEFAULT_HOST = "127.0.0.1";
constexpr int DEFAULT_PORT = 8765;

struct ServerOptions {
  std::string socket_path;  // Unix-domain socket to listen on; empty selects TCP
  std::string host = DEFAULT_HOST;
  int port = DEFAULT_PORT;        // 0 lets the system pick a free port
  std::string database_path;      // empty: a fresh database in a temporary directory
  bool postgres = false;          // serve PostgreSQL instead of SQLite
  std::string postgres_conninfo;  // the libpq connection string of each client's connection
  bool show_help = false;         // --help: print HELP_TEXT and exit; the other options are unused
};

constexpr const char* USAGE =
    "usage: refserver [-s socket_path] [-h host] [-p port] [-d database_file | --postgres "
    "conninfo]";

// What `refserver --help` prints on standard output.
constexpr const char* HELP_TEXT =
    "usage: refserver [-s socket_path] [-h host] [-p port] [-d database_file | --postgres "
    "conninfo]\n"
    "       refserver --help\n"
    "A reference server of the statement protocol, backed by SQLite (or PostgreSQL): one\n"
    "connection to the database per client, every statement answered with one reply.\n"
    "  -s socket_path       listen on this Unix-domain socket (it must not exist yet)\n"
    "  -h host              otherwise listen on TCP at this host (default 127.0.0.1)\n"
    "  -p port              and this port (default 8765; 0 takes any free port)\n"
    "  -d database_file     run on this database file, created when absent and kept\n"
    "                       (default: a fresh database in a temporary directory)\n"
    "  --postgres conninfo  serve PostgreSQL instead: each client gets its own connection\n"
    "                       made with this libpq connection string\n"
    "  --help               print this help and exit\n"
    "It serves until SIGINT or SIGTERM.\n";

// Parses `refserver [-s socket_path] [-h host] [-p port] [-d database_file | --postgres
// conninfo]` or `--help` (which sets show_help and ends the parse). Returns false and sets
// `error` to one line (without a line end) for an unknown option, a missing argument, a port
// that is not a number from 0 to 65535, both -d and --postgres, or an operand.
bool parse_server_options(int argc, char** argv, ServerOptions& options, std::string& error);

}  // namespace refserver
