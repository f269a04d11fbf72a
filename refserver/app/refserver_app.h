// The refserver program as a function, so that main stays a one-liner.
#pragma once

namespace refserver {

// Parses the command line, prepares the database, listens, prints the line
// "refserver: listening on ADDRESS (database PATH)" (with --postgres: "... (PostgreSQL)") to
// standard output and serves until SIGINT, SIGTERM or SIGHUP. Removes the socket file and a
// temporary database before returning. Returns the exit status: 0 after a clean stop, 1 after an
// error reported as one line on standard error.
int run_refserver(int argc, char** argv);

}  // namespace refserver
