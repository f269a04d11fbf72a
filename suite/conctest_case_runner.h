#pragma once
// The case runner that conctest-suite uses: the case file read and run in this process by the
// conctest library, its transcript kept in memory.

#include "suite/suite_options.h"
#include "suite/suite_runner.h"

// Reads the case with read_case_file and runs it with run_case_transcript, waiting options.wait_ms
// per reply, against the case's own server when it has one, else the server that options name.
// A case that does not parse gives status 1 and the reader's "conctest: PATH:LINE: message".
// Reports of given-up steps go into the transcript only, not to standard error.
CaseRunner conctest_case_runner(const SuiteOptions& options);
