#pragma once
// CaseJudge: the seam between conctest-explore's loop and the judge. The program's judge runs a
// case with waiting steps and judges it (judge_adapter.h); the loop's tests use a fake.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conctest/case_file.h"

namespace explore {

enum class CaseVerdict { SERIALIZABLE, NOT_SERIALIZABLE, UNDECIDED, FAILED };

// What one judged run of a one-permutation case gives.
struct JudgedCase {
  CaseVerdict verdict = CaseVerdict::FAILED;
  bool given_up = false;     // a step was given up, not run, skipped or ended by the server
  std::string transcript;    // the run's transcript with the judge's lines
  std::string verdict_text;  // the judge's lines ("judge: ..."), each ending in a line feed
  std::string seen;          // NOT_SERIALIZABLE: the first difference's reply in the run
  std::string error;         // FAILED: why the case could not be run or judged, one line
  // The session of each step in the order the run sent them, which may differ from the case's
  // own (a step whose session waits is put off); empty when not known.
  std::vector<size_t> order_run;
};

// Runs and judges one case for the loop's thread number job (1 to the number of threads: its
// servers, when they are started per thread, are that thread's own). Called from several threads
// at once, each with its own job: each call must stand alone.
using CaseJudge = std::function<JudgedCase(const conctest::CaseFile& file, int job)>;

}  // namespace explore
