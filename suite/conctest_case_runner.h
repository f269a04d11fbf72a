#pragma once
// The case runner that conctest-suite uses: the case file read and run in this process by the
// conctest library, its transcript kept in memory; with --judge, run and judged by the judge
// library.

#include <string>

#include "launch/server_registry.h"
#include "suite/suite_options.h"
#include "suite/suite_runner.h"

namespace suite {

// Reads the case with read_case_file and runs it with run_case_transcript, waiting options.wait_ms
// per reply, against the case's own server when it has one, else the server that options name.
// A case that does not parse gives status 1 and the reader's "conctest: PATH:LINE: message".
// Reports of given-up steps go into the transcript only, not to standard error.
//
// With options.judge, runs it with run_and_judge_case instead, each permutation and each replay
// on a fresh server of options.server_command (registered in registry, which must outlive the
// runner), or on the one server that options name; the suite then starts no server of its own
// for the case. The result is judged passed when every permutation is serializable, or, for a
// case whose first line is JUDGE_NOT_SERIALIZABLE_MARK, when at least one is not; judge_report
// then shows the verdicts that are not as expected.
CaseRunner conctest_case_runner(const SuiteOptions& options, launch::ServerRegistry& registry);

// The first line of a case that is meant to show an anomaly.
constexpr const char* JUDGE_NOT_SERIALIZABLE_MARK = "# judge: not serializable";

// Whether the case text's first line is JUDGE_NOT_SERIALIZABLE_MARK (trailing white space
// allowed).
bool expects_not_serializable(const std::string& case_text);

}  // namespace suite
