#pragma once
// Test-only: the conctest-explore program run as a child process by the end-to-end tests, and
// what they read in the cases it writes.

#include <string>
#include <vector>

#include "testsupport/child_process.h"

namespace explore {

// conctest-explore's exit status (-1 when it could not start or did not end within two minutes)
// and its output.
using ExploreOutcome = test_support::ProgramRun;

// Runs the program at EXPLORE_PATH with args and waits for it.
ExploreOutcome run_explore(const std::string& program, const std::vector<std::string>& args);

// The names of the files in dir, sorted; none when dir cannot be read.
std::vector<std::string> files_in(const std::string& dir);

// For a case file text written by conctest-explore: the number of steps of each session between
// its begin and its commit or rollback.
std::vector<int> steps_per_session(const std::string& text);

}  // namespace explore
