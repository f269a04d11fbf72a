#pragma once
// What the run of one catalogue test came to: each permutation's judgement in brief, and from
// them whether the server prevented the anomaly, allowed it, or could not be judged; with the
// report line and the JSON of a whole run. Pure functions of plain data, so tables test them.

#include <cstddef>
#include <string>
#include <vector>

namespace isolation {

enum class PermutationVerdict { SERIALIZABLE, NOT_SERIALIZABLE, UNDECIDED };

// One permutation of a test, as the judge saw it.
struct PermutationSummary {
  PermutationVerdict verdict = PermutationVerdict::UNDECIDED;
  size_t committed = 0, aborted = 0, rolled_back = 0, unfinished = 0;
  bool waited = false;   // some step had no reply within the wait
  bool complete = true;  // false: a step was given up, not run, skipped or ended by the server
  std::vector<std::string> order;        // the serial order found (or that went furthest)
  std::vector<std::string> judge_lines;  // the verdict's lines, each "judge: ..."
  std::string undecided_reason;          // UNDECIDED: the judge's reason
  // The run showed the case's own anomaly (its signature, anomaly_signature.h); only a run that
  // does, and is not serializable, makes the test ALLOWED.
  bool shows_anomaly = false;
  // The permutation could not run as written: this step waited on a lock while its session's
  // next step was due. Such a permutation is set aside: the case's lock-wait variant runs instead.
  std::string not_runnable_step;
};

enum class AnomalyResult { PREVENTED, ALLOWED, UNDECIDED };

struct AnomalyOutcome {
  std::string name;  // the catalogue name, e.g. "G1a"
  std::vector<PermutationSummary> permutations;
  std::string transcript;  // the run's transcript with the judge's lines, for -v
};

// Permutations that were not runnable are set aside. ALLOWED when a permutation that ran is not
// serializable and shows the anomaly; else UNDECIDED when one that ran is undecided or did not run
// to its end, or none ran; else PREVENTED.
AnomalyResult anomaly_result(const AnomalyOutcome& outcome);

// How a prevented anomaly was prevented: "the run was not serializable in another way: WHY" (the
// judge's reason) when a run was not serializable without showing the anomaly; else, from every
// permutation, "a step waited" (a lock wait, a permutation that was not runnable too), "a
// transaction was aborted", both joined by " and ", or "the reads were consistent" when neither
// happened.
std::string prevention_text(const AnomalyOutcome& outcome);

// Why an undecided one could not be judged: "a step was given up" (or the like), the judge's
// reason, or that no permutation was runnable.
std::string undecided_text(const AnomalyOutcome& outcome);

// The report line: "NAME prevented (HOW)", "NAME ALLOWED" or "NAME undecided (WHY)".
std::string outcome_line(const AnomalyOutcome& outcome);

// The whole run as JSON: the --begin statement, the wait, each anomaly's result with its
// permutations, and the verdict text with the allowed and undecided anomalies.
std::string outcomes_json(const std::vector<AnomalyOutcome>& outcomes, const std::string& begin,
                          long long wait_ms, const std::string& verdict);

// The catalogue names of outcomes with the given result.
std::vector<std::string> names_with(const std::vector<AnomalyOutcome>& outcomes,
                                    AnomalyResult result);

}  // namespace isolation
