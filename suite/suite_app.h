#pragma once
// The conctest-suite program: its command line, its cases, the report, the JUnit file, the exit
// status.

#include <cstdio>

#include "launch/server_registry.h"
#include "suite/suite_options.h"
#include "suite/suite_runner.h"

namespace suite {

// The whole program; returns its exit status: 0 every case passed, 1 a case failed or is new
// (with --record: a case could not run), 2 bad command line. SIGINT or SIGTERM during the run
// stops the servers and ends the process with 128 + the signal number.
int conctest_suite_main(int argc, char* argv[]);

// The suite settings the options ask for, with the standard limits for fresh servers.
SuiteSettings settings_from_options(const SuiteOptions& options);

// The program once its options are read: finds the cases (a missing path is a bad command line,
// exit 2), runs them with run_case, writes each case's report to out as soon as it and all before
// it are done (coloured when out is a terminal), then the summary line, and the JUnit file when
// asked for. Messages go to err as one line each. Returns the exit status.
int run_suite_program(const SuiteOptions& options, const SuiteSettings& settings,
                      const CaseRunner& run_case, launch::ServerRegistry& registry, std::FILE* out,
                      std::FILE* err);

}  // namespace suite
