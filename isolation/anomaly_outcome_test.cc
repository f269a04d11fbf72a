/*
 * Checks how permutations add up to a test's result, and the exact text of the report line and the
 * JSON. Small builders make summaries that differ in one respect each, and the cases combine them
 * and compare whole strings, so a change of wording or layout in the reports must be made here
 * too. No server or judge is needed, since the summaries are plain data filled in by hand.
 */
#include "isolation/anomaly_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace isolation {

namespace {

// A permutation's summary; one that is not serializable shows the case's anomaly unless told
// otherwise.
PermutationSummary permutation(PermutationVerdict verdict, size_t aborted = 0, bool waited = false,
                               bool complete = true) {
  PermutationSummary summary;
  summary.verdict = verdict;
  // Tied to the verdict so that NOT_SERIAL alone is enough for ALLOWED; another_way() takes the
  // flag back.
  summary.shows_anomaly = verdict == PermutationVerdict::NOT_SERIALIZABLE;
  summary.committed = 2;
  summary.aborted = aborted;
  summary.waited = waited;
  summary.complete = complete;
  return summary;
}

constexpr PermutationVerdict SERIAL = PermutationVerdict::SERIALIZABLE;
constexpr PermutationVerdict NOT_SERIAL = PermutationVerdict::NOT_SERIALIZABLE;
constexpr PermutationVerdict UNDECIDED = PermutationVerdict::UNDECIDED;

// Not serializable, but without the case's own anomaly (a lost update in a G1c case, say).
PermutationSummary another_way() {
  PermutationSummary summary = permutation(NOT_SERIAL);
  summary.shows_anomaly = false;
  // Two lines, as the report should use the first without its "judge: NOT serializable: " prefix
  // and drop the second.
  summary.judge_lines = {
      "judge: NOT serializable: no serial order of t1, t2 gives the replies seen",
      "judge: the order that went furthest: t1 then t2"};
  return summary;
}

// A permutation that could not run as written; what its judge said does not count.
PermutationSummary not_runnable() {
  // Built to look like an allowed anomaly, with the flag set by the builder: if such a permutation
  // were counted, the case pairing it with a serializable one would come out ALLOWED.
  PermutationSummary summary = permutation(NOT_SERIAL, 0, true, false);
  summary.not_runnable_step = "t2_write";
  return summary;
}

TEST(AnomalyOutcomeTest, TheLineOfATestFromItsPermutations) {
  struct Case {
    std::vector<PermutationSummary> permutations;
    const char* line;
  };
  // The cases pin the precedence: a shown anomaly wins even in an incomplete run, undecided wins
  // over a run that failed in another way, and a permutation set aside adds a wait but no verdict.
  // With not_runnable() and a serializable run, "a step waited" can come only from the former.
  const Case cases[] = {
      {{permutation(SERIAL)}, "P4 prevented (the reads were consistent)"},
      {{permutation(SERIAL, 1)}, "P4 prevented (a transaction was aborted)"},
      {{permutation(SERIAL, 0, true)}, "P4 prevented (a step waited)"},
      {{permutation(SERIAL, 0, true), permutation(SERIAL, 1)},
       "P4 prevented (a step waited and a transaction was aborted)"},
      {{permutation(SERIAL), permutation(NOT_SERIAL)}, "P4 ALLOWED"},
      {{permutation(NOT_SERIAL, 0, false, false)}, "P4 ALLOWED"},
      {{permutation(SERIAL, 0, true, false)},
       "P4 undecided (a step was given up, not run or ended by the server)"},
      {{permutation(UNDECIDED), permutation(SERIAL)}, "P4 undecided (the judge was undecided)"},
      {{}, "P4 undecided (the case has no permutation)"},
      {{permutation(SERIAL), another_way()},
       "P4 prevented (the run was not serializable in another way: no serial order of t1, t2 "
       "gives the replies seen)"},
      {{another_way(), permutation(UNDECIDED)}, "P4 undecided (the judge was undecided)"},
      {{not_runnable(), permutation(SERIAL)}, "P4 prevented (a step waited)"},
      {{not_runnable(), permutation(NOT_SERIAL)}, "P4 ALLOWED"},
      {{not_runnable()},
       "P4 undecided (no permutation was runnable: step t2_write waits on a lock while its "
       "session's next step is due)"},
  };
  for (const Case& c : cases) {
    AnomalyOutcome outcome;
    outcome.name = "P4";
    outcome.permutations = c.permutations;
    // Comparing the line covers anomaly_result() as well, because the word after the name depends
    // on it.
    EXPECT_EQ(outcome_line(outcome), c.line);
  }
}

TEST(AnomalyOutcomeTest, TheJudgesReasonForAnUndecidedOne) {
  AnomalyOutcome outcome;
  outcome.name = "G2";
  outcome.permutations = {permutation(UNDECIDED)};
  // A reason given by the judge replaces the general "the judge was undecided" that the table
  // above expects.
  outcome.permutations[0].undecided_reason = "no serial order found within 10000 replayed";
  EXPECT_EQ(outcome_line(outcome), "G2 undecided (no serial order found within 10000 replayed)");
  EXPECT_EQ(anomaly_result(outcome), AnomalyResult::UNDECIDED);
}

TEST(AnomalyOutcomeTest, JsonHoldsEveryTestItsPermutationsAndTheVerdict) {
  AnomalyOutcome prevented;
  prevented.name = "G0";
  // One abort and a wait in the same permutation, so "how" must join both phrases.
  prevented.permutations = {permutation(SERIAL, 1, true)};
  prevented.permutations[0].order = {"t2", "check"};
  // The quotes inside the line, like the tab in the begin text below, check the escaping.
  prevented.permutations[0].judge_lines = {"judge: serializable, as t2 then \"check\""};
  AnomalyOutcome allowed;
  allowed.name = "P4";
  allowed.permutations = {permutation(NOT_SERIAL)};
  // Left without permutations to cover the empty list and the reason given for it.
  AnomalyOutcome undecided;
  undecided.name = "G2";
  // The verdict text is passed in ready made and must come out unchanged; the lists of allowed and
  // undecided names are worked out from the outcomes.
  std::string json = outcomes_json({prevented, allowed, undecided}, "begin\tnow", 500,
                                   "read uncommitted (undecided: G2)");
  EXPECT_EQ(json,
            "{\n"
            "  \"begin\": \"begin\\tnow\",\n"
            "  \"wait_ms\": 500,\n"
            "  \"anomalies\": [\n"
            "    {\"name\": \"G0\", \"result\": \"prevented\", \"how\": \"a step waited and a "
            "transaction was aborted\",\n"
            "     \"permutations\": [\n"
            "       {\"verdict\": \"serializable\", \"committed\": 2, \"aborted\": 1, "
            "\"rolled_back\": 0, \"unfinished\": 0, \"waited\": true, \"complete\": true, "
            "\"shows_anomaly\": false, \"not_runnable\": false,\n"
            "        \"order\": [\"t2\", \"check\"],\n"
            "        \"judge\": [\"judge: serializable, as t2 then \\\"check\\\"\"]}\n"
            "     ]},\n"
            "    {\"name\": \"P4\", \"result\": \"allowed\",\n"
            "     \"permutations\": [\n"
            "       {\"verdict\": \"not serializable\", \"committed\": 2, \"aborted\": 0, "
            "\"rolled_back\": 0, \"unfinished\": 0, \"waited\": false, \"complete\": true, "
            "\"shows_anomaly\": true, \"not_runnable\": false,\n"
            "        \"order\": [],\n"
            "        \"judge\": []}\n"
            "     ]},\n"
            "    {\"name\": \"G2\", \"result\": \"undecided\", \"why\": \"the case has no "
            "permutation\",\n"
            "     \"permutations\": []}\n"
            "  ],\n"
            "  \"verdict\": \"read uncommitted (undecided: G2)\",\n"
            "  \"allowed\": [\"P4\"],\n"
            "  \"undecided\": [\"G2\"]\n"
            "}\n");
}

}  // namespace

}  // namespace isolation

namespace isolation {
namespace {

// A reply in a judge's line with a NUL byte and a byte that is not UTF-8: the JSON shows them as
// \0 and \xNN (each backslash escaped), and holds no byte that is not valid UTF-8.
TEST(AnomalyOutcomeJsonTest, RepliesAreMadePrintable) {
  AnomalyOutcome allowed;
  allowed.name = "P4";
  allowed.permutations = {permutation(NOT_SERIAL)};
  // The length is given because a string built from the literal alone would end at the NUL: 12
  // characters come before it, then the NUL, "b" and the byte 0xff make 15.
  allowed.permutations[0].judge_lines = {std::string("judge:   1|a\0b\xff", 15)};
  std::string json = outcomes_json({allowed}, "begin", 500, "below read uncommitted");
  // Each backslash is doubled twice over, once by the JSON and once by this literal: four here are
  // two in the JSON, which stand for one in the text.
  EXPECT_NE(json.find("\"judge\": [\"judge:   1|a\\\\0b\\\\xff\"]"), std::string::npos) << json;
  EXPECT_EQ(json.find('\0'), std::string::npos);
  EXPECT_EQ(json.find('\xff'), std::string::npos);
}

}  // namespace
}  // namespace isolation
