#pragma once
// The suite run: each case on its own fresh server (or on the one server given), its transcript
// judged against its expected file, N cases at once, outcomes handed on in file order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launch/server_process.h"
#include "launch/server_registry.h"
#include "suite/case_discovery.h"
#include "suite/case_outcome.h"

namespace suite {

// The result of reading and running one case.
struct CaseRunResult {
  int status = 0;            // 0 or 3: a transcript to judge (3: steps were given up or not run);
                             // 1: the case could not be read or run, error says why
  std::string transcript;    // what the run wrote, also when it stopped early
  std::string error;         // one line when status is 1
  bool judged = false;       // run with --judge: lines "judge: ..." are left out of the comparison
  bool judge_passed = true;  // judged: the verdicts are the ones the case expects
  std::string judge_report{};  // judged and not passed: why, one or more lines
  // judged and not passed only because a permutation decided nothing (a refused setup, begin or
  // final read, nothing committed, a replay without a reply)
  bool judge_untested = false;
};

// Reads and runs the case file at case_path. own_server_socket is the socket of the case's fresh
// server, or "" when every case goes to the server named on the command line. Called from several
// threads at once when the suite runs cases in parallel.
using CaseRunner = std::function<CaseRunResult(const std::string& case_path,
                                               const std::string& own_server_socket)>;

struct SuiteSettings {
  std::string server_command;    // with {socket}; "" when the cases share one server
  bool record = false;           // write X.expected for new and changed cases
  int jobs = 1;                  // cases at once
  int ready_timeout_ms = 10000;  // for a fresh server's socket to accept a connection
  int stop_grace_ms = 5000;      // between SIGTERM and SIGKILL for a fresh server's group
  // The most bytes kept of each of a fresh server's standard output and error.
  size_t server_output_limit = launch::ServerProcess::MAX_SERVER_OUTPUT_BYTES;
};

// How many lines of each server output are shown for a failed case.
constexpr size_t SERVER_OUTPUT_LINES = 20;

// Runs every case with run_case and calls on_outcome with each outcome in the order of cases (as
// soon as it and all before it are done), from the calling thread. Servers are registered in
// registry, so an interrupt can stop them. Returns the outcomes in the order of cases.
std::vector<CaseOutcome> run_suite(const std::vector<SuiteCase>& cases,
                                   const SuiteSettings& settings, const CaseRunner& run_case,
                                   launch::ServerRegistry& registry,
                                   const std::function<void(const CaseOutcome&)>& on_outcome);

// Runs and judges one case (what run_suite does for each).
CaseOutcome run_one_case(const SuiteCase& suite_case, const SuiteSettings& settings,
                         const CaseRunner& run_case, launch::ServerRegistry& registry);

}  // namespace suite
