#pragma once
// Test-only: the designserver program as a function, so that main stays a one-liner.

#include <string>
#include <vector>

namespace designs {

// Runs `designserver --design NAME [-s SOCKET_PATH | -h HOST -p PORT]` (args without the program
// name), `--help` or `--version`: listens, prints "designserver: listening on ADDRESS (design
// NAME)" and serves clients on one engine of that design until SIGINT or SIGTERM. Returns the exit
// status: 0 after a clean stop, 1 after an error reported as one line on standard error, 2 for a
// bad command line.
int run_design_server(const std::vector<std::string>& args);

}  // namespace designs
