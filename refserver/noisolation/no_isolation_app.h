// Test-only: the noisolation-server program as a function, so that main stays a one-liner.
#pragma once

namespace refserver {

// Parses `noisolation-server [-s socket_path | -h host -p port] [-d database_file]`, `--help`
// or `--version`, prepares the database, listens, prints the line
// "noisolation-server: listening on ADDRESS (database PATH, no isolation)" to standard output and
// serves NoIsolationSession clients until SIGINT or SIGTERM. Returns the exit status: 0 after a
// clean stop, 1 after an error reported as one line on standard error, 2 for a bad command line.
int run_no_isolation_server(int argc, char** argv);

}  // namespace refserver
