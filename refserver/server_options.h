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
};

constexpr const char* USAGE =
    "usage: refserver [-s socket_path] [-h host] [-p port] [-d database_file | --postgres "
    "conninfo]";

// Parses `refserver [-s socket_path] [-h host] [-p port] [-d database_file | --postgres
// conninfo]`. Returns false and sets `error` to one line (without a line end) for an unknown
// option, a missing argument, a port that is not a number from 0 to 65535, both -d and
// --postgres, or an operand.
bool parse_server_options(int argc, char** argv, ServerOptions& options, std::string& error);

}  // namespace refserver
