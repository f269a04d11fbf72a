/*
 * Checks the exact text of transcript lines against CaseFile values filled in by hand, so no case
 * file is parsed and no server is needed.
 */
#include "conctest/transcript_format.h"

#include <gtest/gtest.h>

namespace conctest {

namespace {

TEST(TranscriptFormatTest, PermutationLineNamesEveryEntryWithItsMarkers) {
  CaseFile file;
  file.steps = {{"s1a", 1, 0, {}}, {"s2b", 2, 0, {}}, {"say \"hi\"", 3, 0, {}}};
  PermutationEntry plain{0, {}};
  PermutationEntry marked{1, {StepMarker{false, 0, -1}, StepMarker{true, 0, -1}}};
  PermutationEntry notices{2, {StepMarker{false, 1, 2}}};
  file.permutations = {{0, {plain, marked, notices}}, {0, {}}};
  // The -1 in the first two markers leaves out the notices part, while {false, 1, 2} names step 1,
  // s2b, with 2 notices. Quotes in a step name are written unescaped.
  EXPECT_EQ(permutation_line(file, 0),
            "permutation 1 of 2: s1a s2b(s1a, *) say \"hi\"(s2b notices 2)\n");
  // No space follows the colon, since the separating space is written together with an entry.
  EXPECT_EQ(permutation_line(file, 1), "permutation 2 of 2:\n");
}

TEST(TranscriptFormatTest, ReplyWithoutFinalLineFeedGetsOneAndAMarker) {
  struct Case {
    const char* reply;
    const char* block;
  };
  for (const Case& c : {Case{"OK\n", "OK\n"}, Case{"a\nb", "a\nb\n\\ no line end\n"},
                        Case{"", "\n\\ no line end\n"}, Case{"\n", "\n"}}) {
    EXPECT_EQ(reply_block(c.reply), c.block) << c.reply;
  }
}

TEST(TranscriptFormatTest, StatementAndEventLines) {
  EXPECT_EQ(statement_line("step s1a", "select 1\n  from t;"), "step s1a: select 1\n  from t;\n");
  EXPECT_EQ(event_line("step s1a", "waiting"), "... step s1a waiting\n");
  CaseFile file;
  file.sessions = {{"t1", 1, {}, {}}};
  file.steps = {{"a", 2, 0, {}}};
  EXPECT_EQ(step_label(file, 0), "step a");
  EXPECT_EQ(session_label(file, 0, "teardown"), "session t1 teardown");
}

}  // namespace

}  // namespace conctest
