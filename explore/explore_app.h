#pragma once
// The conctest-explore program: its command line, the servers, the loop, the files of the cases
// found, the progress, the summary and the exit status.

namespace explore {

// The whole program; returns its exit status (explore_report.h). SIGINT or SIGTERM during the
// run stops the servers it started and ends the process with 128 + the signal number.
int conctest_explore_main(int argc, char* argv[]);

}  // namespace explore
