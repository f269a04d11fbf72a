/*
 * Checks signature reading and matching on one small case held in memory, with hand-made replies
 * in place of a server. The first test reads a signature of three conditions and applies it to
 * streams built by run_with; the second feeds faulty signature texts to read_signature and
 * compares the exact messages.
 */
#include "isolation/anomaly_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conctest/case_parser.h"

namespace isolation {

namespace {

// Has one condition of each kind, on three different steps. The negative number in the second one
// also exercises the sign rule.
constexpr const char* CASE =
    "# a lost update\n"
    "# shows: t1_read has (1, 10)\n"
    "# shows: t2_read lacks (3, -30)\n"
    "# shows: t2_commit succeeds\n"
    "setup { create table t (id int, value int); }\n"
    "teardown { drop table t; }\n"
    "session t1\n"
    "step t1_read { select id, value from t where id = 1; }\n"
    "session t2\n"
    "step t2_read { select id, value from t; }\n"
    "step t2_commit { commit; }\n"
    "permutation t1_read t2_read t2_commit\n";

// The streams of a run of CASE with these replies; a null reply: the statement got none.
std::vector<judge::SessionStream> run_with(const char* t1_read, const char* t2_read,
                                           const char* t2_commit) {
  // step is the position in the case's declaration order: t1_read is 0, t2_read 1 and t2_commit 2.
  // Reordering the steps in CASE means changing these numbers.
  auto sent = [](size_t step, const char* reply) {
    judge::SentStatement statement;
    statement.step = step;
    statement.answered = reply != nullptr;
    statement.reply = reply == nullptr ? "" : reply;
    return statement;
  };
  // One inner list per session, in the order the sessions are declared.
  return {{sent(0, t1_read)}, {sent(1, t2_read), sent(2, t2_commit)}};
}

TEST(AnomalySignatureTest, EveryConditionMustHold) {
  conctest::CaseFile file;
  ASSERT_TRUE(conctest::parse_case(CASE, file).ok());
  AnomalySignature signature;
  ASSERT_TRUE(read_signature(CASE, file, signature).ok());
  ASSERT_EQ(signature.conditions.size(), 3u);
  const std::vector<std::string> errors = {"ERROR", "ABORTED"};
  struct Case {
    const char *t1_read, *t2_read, *t2_commit;
    bool shown;
  };
  // The first row meets all three conditions: its 3|30 is not the forbidden 3|-30. The second
  // varies the layout, and each later row breaks a single condition, so a false result points at
  // that one. The ABORTED reply fails through the second prefix in errors.
  const Case cases[] = {
      {"id|value\n1|10\n", "id|value\n3|30\n", "OK\n", true},
      {" id | value \n  1 | 10\n", "id|value\n", "OK\n", true},  // numbers, not layout
      {"id|value\n1|100\n", "id|value\n", "OK\n", false},        // not the same number
      {"id|value\n1|10|5\n", "id|value\n", "OK\n", false},       // a row of other numbers
      {"id|value\n1|10\n", "id|value\n3|-30\n", "OK\n", false},  // holds what it must lack
      {"id|value\n1|10\n", "id|value\n", "ABORTED: rolled back\n", false},
      {"id|value\n1|10\n", nullptr, "OK\n", false},  // a step without a reply shows nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signature_shown(signature, file, run_with(c.t1_read, c.t2_read, c.t2_commit), errors),
              c.shown)
        << c.t1_read << c.t2_read << c.t2_commit;
  }
}

TEST(AnomalySignatureTest, ABadOrMissingSignatureIsRefusedWithItsLine) {
  // The parsed file only supplies the known step names here; the signature text comes from each
  // row below.
  conctest::CaseFile file;
  ASSERT_TRUE(conctest::parse_case(CASE, file).ok());
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"# nothing\n", "no '# shows:' line says what a run that shows the anomaly looks like"},
      {"\n# shows: t9 has (1, 2)\n", "line 2: no step 't9'"},
      {"# shows: t1_read holds (1, 2)\n",
       "line 1: a signature line reads '# shows: STEP has (A, B)', '# shows: STEP lacks (A, B)' "
       "or '# shows: STEP succeeds'"},
      {"# shows: t1_read has 1, 2\n",
       "line 1: a signature line reads '# shows: STEP has (A, B)', '# shows: STEP lacks (A, B)' "
       "or '# shows: STEP succeeds'"},
  };
  for (const Case& c : cases) {
    AnomalySignature signature;
    common::Status read = read_signature(c.text, file, signature);
    EXPECT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.message(), c.message);
  }
}

}  // namespace

}  // namespace isolation
