// The generator: a seed gives the same case, every step kind comes up, written values are unique,
// the order keeps each session's statements; and the case's text reads back as the same case.

#include "explore/case_generator.h"

#include <gtest/gtest.h>

#include <set>

#include "conctest/case_parser.h"
#include "explore/case_text.h"

namespace explore {

namespace {

// begin_statement keeps its default, a plain begin without a level.
CaseShape shape_of(int sessions, int steps, int rows) {
  CaseShape shape;
  shape.sessions = sessions;
  shape.steps = steps;
  shape.rows = rows;
  return shape;
}

// The random source is made anew in each call, because generate_case advances it: with a shared
// one, a second call for the same seed would give another case.
ExploreCase case_for_seed(const CaseShape& shape, uint64_t seed) {
  ExploreRandom random(seed);
  return generate_case(shape, random);
}

// Tests compare cases through this text, so a single string comparison covers the rows, the steps
// and the order together.
std::string text_of(const ExploreCase& explore_case) {
  return case_file_text(to_case_file(explore_case), "");
}

// file with every line number set to 0, to compare data read back with data made in memory.
conctest::CaseFile without_lines(conctest::CaseFile file) {
  for (conctest::CaseSession& session : file.sessions) session.line = 0;
  for (conctest::CaseStep& step : file.steps) step.line = 0;
  for (conctest::CasePermutation& permutation : file.permutations) permutation.line = 0;
  return file;
}

// Compares field by field, so that a failure names the field that differs. Line numbers are
// compared too: a file that was parsed must go through without_lines first, unless both sides come
// from the same text. A failed ASSERT leaves only this function, and the calling test goes on.
void expect_same_case(const conctest::CaseFile& expected, const conctest::CaseFile& actual) {
  EXPECT_EQ(expected.setup_sqls, actual.setup_sqls);
  EXPECT_EQ(expected.teardown_sqls, actual.teardown_sqls);
  // The sizes are asserted, not just expected, because the loop below indexes both vectors with
  // the same position.
  ASSERT_EQ(expected.sessions.size(), actual.sessions.size());
  for (size_t s = 0; s < expected.sessions.size(); ++s) {
    EXPECT_EQ(expected.sessions[s].name, actual.sessions[s].name);
    EXPECT_EQ(expected.sessions[s].line, actual.sessions[s].line);
    EXPECT_EQ(expected.sessions[s].setup_sqls, actual.sessions[s].setup_sqls);
    EXPECT_EQ(expected.sessions[s].teardown_sqls, actual.sessions[s].teardown_sqls);
  }
  ASSERT_EQ(expected.steps.size(), actual.steps.size());
  for (size_t i = 0; i < expected.steps.size(); ++i) {
    EXPECT_EQ(expected.steps[i].name, actual.steps[i].name);
    EXPECT_EQ(expected.steps[i].line, actual.steps[i].line);
    // A step belongs to a session through this field, so steps that come back in the right order
    // but under the wrong session fail here.
    EXPECT_EQ(expected.steps[i].session, actual.steps[i].session);
    EXPECT_EQ(expected.steps[i].sqls, actual.steps[i].sqls);
  }
  ASSERT_EQ(expected.permutations.size(), actual.permutations.size());
  for (size_t p = 0; p < expected.permutations.size(); ++p) {
    const auto& want = expected.permutations[p].entries;
    const auto& got = actual.permutations[p].entries;
    EXPECT_EQ(expected.permutations[p].line, actual.permutations[p].line);
    ASSERT_EQ(want.size(), got.size()) << "permutation " << p;
    for (size_t e = 0; e < want.size(); ++e) {
      EXPECT_EQ(want[e].step, got[e].step);
      // Markers are compared by position, so the same markers in another order count as a
      // difference.
      ASSERT_EQ(want[e].markers.size(), got[e].markers.size());
      for (size_t m = 0; m < want[e].markers.size(); ++m) {
        EXPECT_EQ(want[e].markers[m].any_session, got[e].markers[m].any_session);
        EXPECT_EQ(want[e].markers[m].step, got[e].markers[m].step);
        EXPECT_EQ(want[e].markers[m].notices, got[e].markers[m].notices);
      }
    }
  }
}

TEST(CaseGenerator, ASeedGivesTheSameCaseAndAnotherSeedAnother) {
  CaseShape shape = shape_of(4, 5, 3);
  std::string first = text_of(case_for_seed(shape, 42));
  EXPECT_EQ(first, text_of(case_for_seed(shape, 42)));
  // The seeds are fixed, so this cannot fail by chance from run to run; a change to the order or
  // the number of draws in the generator gives other cases, though, and could in principle make
  // two seeds meet.
  EXPECT_NE(first, text_of(case_for_seed(shape, 43)));
  EXPECT_EQ(text_of(case_for_seed(shape, run_seed(7, 3))),
            text_of(case_for_seed(shape, run_seed(7, 3))));
  // Changing either argument of run_seed has to change the seed, or two runs would explore the
  // same case.
  EXPECT_NE(run_seed(7, 3), run_seed(7, 4));
  EXPECT_NE(run_seed(7, 3), run_seed(8, 3));
}

TEST(CaseGenerator, TheShapeIsKeptAndTheOrderKeepsEachSessionsStatements) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    // Gives 1 to 6 sessions (up to MAX_SESSIONS), 1 to 5 steps and 0 to 3 rows. Seed 4, for
    // example, gives 5 sessions of at most 5 steps on an empty table, where a step drawn before
    // any insert has to fall back to id 1.
    CaseShape shape = shape_of(1 + seed % 6, 1 + seed % 5, seed % 4);
    ExploreCase explore_case = case_for_seed(shape, seed);
    ASSERT_EQ(explore_case.sessions.size(), static_cast<size_t>(shape.sessions));
    ASSERT_EQ(explore_case.rows.size(), static_cast<size_t>(shape.rows));
    for (const ExploreTransaction& transaction : explore_case.sessions) {
      // The generator draws 1 + below(steps), so a transaction is never empty and can reach the
      // limit itself.
      EXPECT_GE(transaction.steps.size(), 1u);
      EXPECT_LE(transaction.steps.size(), static_cast<size_t>(shape.steps));
    }
    // The order holds two entries more per session than it has steps, for the begin and for the
    // commit or rollback.
    EXPECT_TRUE(order_is_complete(explore_case)) << "seed " << seed;
  }
}

// With 100 seeds of 2 sessions there are 200 transactions of 2.5 steps on average, about 500
// steps. An insert or a delete has weight 1 of 12, so even these rarest kinds come up about 40
// times each.
TEST(CaseGenerator, EveryStepKindAndBothEndsAppearOverSomeSeeds) {
  std::set<StepKind> kinds;
  int rollbacks = 0, commits = 0;
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    // The loop runs over a member of a temporary case; binding that member to the loop's range
    // keeps the whole case alive until the loop ends.
    for (const ExploreTransaction& transaction : case_for_seed(shape_of(2, 4, 3), seed).sessions) {
      for (const ExploreStep& step : transaction.steps) kinds.insert(step.kind);
      (transaction.rollback ? rollbacks : commits)++;
    }
  }
  // A step kind added to the enum and its count, but not to the generator's weights, makes this
  // fail.
  EXPECT_EQ(kinds.size(), static_cast<size_t>(STEP_KIND_COUNT));
  // One transaction in ten rolls back: 200 transactions give about 20.
  EXPECT_GT(rollbacks, 5);
  // The bounds lie more than three standard deviations (about 4 each) from 20, so they catch a
  // wrong rate and leave room for another sequence of draws.
  EXPECT_LT(rollbacks, 45);
  EXPECT_GT(commits, rollbacks);
}

// This uniqueness lets a value that was read name the step that wrote it.
TEST(CaseGenerator, NoValueIsWrittenTwiceNorEqualsASetupRowsValue) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    ExploreCase explore_case = case_for_seed(shape_of(6, 8, 3), seed);
    // Both sets are made anew for each seed, since every case starts its values and ids over, but
    // they span all sessions of a case: two sessions must not write the same value either.
    std::set<int64_t> values, ids;
    for (const ExploreRow& row : explore_case.rows) {
      // insert(...).second is false when the value was already there. The three setup rows put in
      // 10, 20 and 30, so the first value written by a step should be 40.
      EXPECT_TRUE(values.insert(row.value).second);
      ids.insert(row.id);
    }
    for (const ExploreTransaction& transaction : explore_case.sessions) {
      for (const ExploreStep& step : transaction.steps) {
        // An increment is left out, because it carries no value of its own: what it writes depends
        // on the row at run time.
        if (step.kind == StepKind::WRITE || step.kind == StepKind::INSERT) {
          EXPECT_TRUE(values.insert(step.value).second) << "seed " << seed << " " << step_sql(step);
        }
        // Only an insert needs a new id; the other steps that use an id aim at rows that may
        // exist, so theirs repeat.
        if (step.kind == StepKind::INSERT) {
          EXPECT_TRUE(ids.insert(step.id).second) << "seed " << seed << " " << step_sql(step);
        }
      }
    }
  }
}

// The case is written by hand, so the expected text does not depend on the generator's draws.
TEST(CaseGenerator, TheCaseFileHoldsTheTableTheStepsAndTheOrder) {
  ExploreCase explore_case;
  explore_case.begin_statement = "begin isolation level read committed";
  explore_case.rows = {{1, 10}, {2, 20}};
  // A step lists its kind, id and value, with 0 for a field its kind does not use; the flag after
  // the steps is true for a rollback.
  explore_case.sessions = {
      {{{StepKind::READ, 1, 0}, {StepKind::WRITE, 1, 30}}, false},
      {{{StepKind::PREDICATE_READ, 0, 15},
        {StepKind::INCREMENT, 2, 0},
        {StepKind::INSERT, 3, 40},
        {StepKind::DELETE, 1, 0}},
       true},
  };
  // Each entry is a session's index, and its nth occurrence stands for that session's nth
  // statement, the begin first and the end last. Session 0 has 2 steps and so 4 entries, session 1
  // has 4 steps and 6 entries. The third entry, the second 0, is therefore s1_1, and the last 1 is
  // s2_rollback.
  explore_case.order = {0, 1, 0, 1, 1, 0, 1, 1, 0, 1};
  ASSERT_TRUE(order_is_complete(explore_case));
  // The whole text is pinned, layout included, so any change to the generated SQL or to the step
  // names has to be made here too.
  EXPECT_EQ(
      text_of(explore_case),
      "# judge: final select id, value from conctest_explore_t order by id\n"
      "setup {\n"
      "  drop table if exists conctest_explore_t;\n"
      "  create table conctest_explore_t (id int primary key, value int);\n"
      "  insert into conctest_explore_t values (1, 10), (2, 20);\n"
      "}\n"
      "teardown {\n"
      "  drop table conctest_explore_t;\n"
      "}\n"
      "\n"
      "session s1\n"
      "step s1_begin {\n  begin isolation level read committed;\n}\n"
      "step s1_1 {\n  select id, value from conctest_explore_t where id = 1;\n}\n"
      "step s1_2 {\n  update conctest_explore_t set value = 30 where id = 1;\n}\n"
      "step s1_commit {\n  commit;\n}\n"
      "\n"
      "session s2\n"
      "step s2_begin {\n  begin isolation level read committed;\n}\n"
      "step s2_1 {\n  select id, value from conctest_explore_t where value > 15 order by id;\n}\n"
      "step s2_2 {\n  update conctest_explore_t set value = value + 1 where id = 2;\n}\n"
      "step s2_3 {\n  insert into conctest_explore_t values (3, 40);\n}\n"
      "step s2_4 {\n  delete from conctest_explore_t where id = 1;\n}\n"
      "step s2_rollback {\n  rollback;\n}\n"
      "\n"
      "permutation s1_begin s2_begin s1_1 s2_1 s2_2 s1_2 s2_3 s2_4 s1_commit s2_rollback\n");
}

TEST(CaseText, GeneratedCasesReadBackAsTheSameData) {
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    // These cases come straight from to_case_file and are compared below without being stripped,
    // so their line numbers must already be 0.
    conctest::CaseFile made = to_case_file(case_for_seed(shape_of(1 + seed % 6, 4, 3), seed));
    conctest::CaseFile read;
    // The comment has two lines on purpose: the second must be written as a comment as well, or
    // the text would not parse.
    std::string text =
        case_file_text(made, "judge: not serializable\nseed " + std::to_string(seed));
    ASSERT_TRUE(conctest::parse_case(text, read).ok()) << text;
    expect_same_case(made, without_lines(read));
  }
}

// Data that only a parsed file has: quoted names, keywords as names, session blocks, steps of
// none or several statements, markers of every kind, several permutations, tricky statements.
TEST(CaseText, EveryConstructOfTheFormatReadsBack) {
  // Braces, semicolons and quotes stand inside strings, dollar quotes and names here, where they
  // must not end a block or a statement.
  const char* source =
      "setup { create table t (a text); insert into t values ('}'); }\n"
      "teardown { drop table t }\n"
      "session \"t \"\"one\"\"\"\n"
      "setup { begin; }\n"
      "step \"step\" { select '; {' ; select $$ } $$ }\n"
      "step empty { }\n"
      "teardown { commit; }\n"
      "session two\n"
      "step b1 { select 1 -- a comment at the end\n }\n"
      "step b2 { create trigger tr after insert on t begin select 1; select 2; end; }\n"
      "permutation \"step\" b1(\"step\") empty(*) b2(b1 notices 2, \"step\")\n"
      "permutation b1 b2 \"step\" empty\n";
  conctest::CaseFile parsed;
  ASSERT_TRUE(conctest::parse_case(source, parsed).ok());
  conctest::CaseFile read;
  // The text is written from the parsed data, not from the source, so its layout may differ while
  // the data may not.
  std::string text = case_file_text(parsed, "a comment");
  ASSERT_TRUE(conctest::parse_case(text, read).ok()) << text;
  // The first 12 characters are the comment's whole line, newline included.
  EXPECT_EQ(text.substr(0, 12), "# a comment\n");
  // Both sides were parsed, from texts laid out differently, so both lose their line numbers. The
  // comparison shows that writer and parser agree with each other; what the first parse made of
  // the source is not checked on its own.
  expect_same_case(without_lines(parsed), without_lines(read));
}

}  // namespace

}  // namespace explore
