#pragma once
// The conctest-isolation program as a function, so that main stays a one-liner and tests can run
// it in process.

#include <cstdio>
#include <string>
#include <vector>

namespace isolation {

// Runs the program with args (without the program name): every catalogue test in order, one line
// each on out as it is judged (with -v after its transcript), then the "verdict: " line; the JSON
// file with --json. Errors go to err as one line "conctest-isolation: ...". Returns the exit
// status: 0 every case ran and was judged, 3 some case could not be judged, 1 a server that could
// not be reached or started or a file that could not be read or written, 2 a bad command line.
// source_catalogue is the source tree's anomalies/ directory, the default catalogue's last
// resort.
int run_isolation(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                  const std::string& source_catalogue);

}  // namespace isolation
