// What conctest-explore says about a case found: the anomaly class as a table of small cases, the
// comment atop the case file, and the files written.

#include "explore/found_case.h"

#include <gtest/gtest.h>

#include "conctest/case_reader.h"
#include "explore/explore_report.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace explore {

namespace {

// Each helper fills ExploreStep by position as kind, id, value, with 0 in a slot the step does not
// use. For a predicate read the third slot carries the bound, so predicate(5) is {PREDICATE_READ,
// 0, 5}.
ExploreStep read(int64_t id) { return {StepKind::READ, id, 0}; }
ExploreStep predicate(int64_t bound) { return {StepKind::PREDICATE_READ, 0, bound}; }
ExploreStep write(int64_t id, int64_t value) { return {StepKind::WRITE, id, value}; }
ExploreStep increment(int64_t id) { return {StepKind::INCREMENT, id, 0}; }
ExploreStep insert(int64_t id, int64_t value) { return {StepKind::INSERT, id, value}; }

// A found case of two sessions, its order session by session, with the reply that differed.
FoundCase found_of(ExploreTransaction first, ExploreTransaction second, std::string seen) {
  FoundCase found;
  found.run = 17;
  // These setup rows are the base for the expected values in the tests: 10 and 20 can be read
  // legitimately, 30 and 40 must come from a write or an insert, and 11 must come from an
  // increment of row 1.
  found.smallest.rows = {{1, 10}, {2, 20}};
  found.smallest.sessions = {std::move(first), std::move(second)};
  for (size_t s = 0; s < 2; ++s) {
    // A session takes two places in the order beyond its steps, one for its begin and one for its
    // commit or rollback. Two sessions of two steps each therefore give 0 0 0 0 1 1 1 1.
    for (size_t k = 0; k < found.smallest.sessions[s].steps.size() + 2; ++k) {
      found.smallest.order.push_back(s);
    }
  }
  // The copy is taken once the smallest case is complete, so a find looks unshrunk until a test
  // changes the original by itself.
  found.original = found.smallest;
  found.judged.verdict = CaseVerdict::NOT_SERIALIZABLE;
  found.judged.seen = std::move(seen);
  found.judged.verdict_text =
      "judge: NOT serializable: no serial order of s1, s2 gives the replies seen\n";
  found.judged.transcript = "permutation 1 of 1: ...\n";
  return found;
}

struct AnomalyCase {
  const char* what;
  FoundCase found;
  std::string anomaly;
};

TEST(FoundCase, TheAnomalyClassComesFromTheShapeAndTheDifference) {
  // The second member of each transaction says whether it rolls back, and the last argument is the
  // reply that differed. The aborted-value rows turn on what committed work could explain: 11 is
  // out of reach while the only increment rolls back, since 10 plus no increments stays 10, but it
  // is explained once that increment commits. In the reply 30|7 the 30 stands in the id column,
  // and 7 is nothing the rolled-back session wrote, so no class is given.
  const AnomalyCase cases[] = {
      {"a value of a rolled-back write read",
       found_of({{write(1, 30)}, true}, {{read(1)}, false}, "id|value\n1|30\n"),
       "a read of an aborted value"},
      {"a row of a rolled-back insert read",
       found_of({{insert(3, 40)}, true}, {{predicate(5)}, false}, "id|value\n1|10\n3|40\n"),
       "a read of an aborted value"},
      {"a rolled-back increment read",
       found_of({{increment(1)}, true}, {{read(1)}, false}, "id|value\n1|11\n"),
       "a read of an aborted value"},
      {"a committed increment read",
       found_of({{increment(1)}, false}, {{read(1), read(1)}, false}, "id|value\n1|11\n"), ""},
      {"the rolled-back value not in the reply that differed",
       found_of({{write(1, 30)}, true}, {{read(1)}, false}, "id|value\n1|10\n"), ""},
      {"an id that equals the value is not a value",
       found_of({{write(1, 30)}, true}, {{read(30)}, false}, "id|value\n30|7\n"), ""},
      {"both read a row and write it",
       found_of({{read(1), write(1, 30)}, false}, {{read(1), write(1, 40)}, false},
                "id|value\n1|10\n"),
       "a lost update"},
      {"an increment after the read is a write too",
       found_of({{read(2), increment(2)}, false}, {{read(2), write(2, 40)}, false}, "1|20\n"),
       "a lost update"},
      {"one of the two rolls back",
       found_of({{read(1), write(1, 30)}, true}, {{read(1), write(1, 40)}, false}, "1|10\n"), ""},
      {"each writes the row the other read",
       found_of({{read(2), write(1, 30)}, false}, {{read(1), write(2, 40)}, false}, "2|20\n"),
       "a write skew"},
      {"a predicate read reads every row",
       found_of({{predicate(5), write(1, 30)}, false}, {{predicate(5), write(2, 40)}, false},
                "1|10\n"),
       "a write skew"},
      {"an insert that the other's predicate would have read",
       found_of({{predicate(15), increment(2)}, false}, {{predicate(5), insert(3, 40)}, false},
                "2|20\n"),
       "a write skew"},
      {"a non-repeatable read has no class here",
       found_of({{read(1), read(1)}, false}, {{write(1, 30)}, false}, "id|value\n1|30\n"), ""},
  };
  for (const AnomalyCase& c : cases) {
    // The description is streamed into the failure message because all the cases share this one
    // assertion.
    EXPECT_EQ(anomaly_class(c.found), c.anomaly) << c.what;
  }
}

TEST(FoundCase, TheCaseFileStartsWithTheVerdictAndReadsBack) {
  test_support::TempDir dir;
  FoundCase found = found_of({{read(1), write(1, 30)}, false}, {{read(1), write(1, 40)}, false},
                             "id|value\n1|10\n");
  // Only the original gains a step, so the two counts in the shrink line must differ: 5 steps
  // before and 4 after. Had the comment taken both from the smallest case, the text below would
  // not match.
  found.original.sessions[0].steps.push_back(read(2));
  found.shrink_runs = 9;
  std::string path;
  // The directory "found" does not exist yet, so this call also covers making it. The path is
  // built from seed 99 and run 17, with no suffix for the first find.
  common::Status written = write_found_case(found, dir.file("found"), 99, path);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(path, dir.file("found/explore-99-17.spec"));
  std::string text = test_support::read_file(dir.file("found/explore-99-17.spec"));
  // Everything before the setup block is compared as a whole, which pins the order of the comment
  // lines as well as their wording. The verdict has to come first, because that line tells
  // conctest-suite what counts as a pass.
  EXPECT_EQ(text.substr(0, text.find("setup {")),
            "# judge: not serializable\n"
            "# found by conctest-explore --seed 99, run 17\n"
            "# shrunk from 2 sessions, 5 steps, 2 rows to 2 sessions, 4 steps, 2 rows (9 judged "
            "runs)\n"
            "# anomaly: a lost update\n"
            "# judge: NOT serializable: no serial order of s1, s2 gives the replies seen\n"
            "# judge: final select id, value from conctest_explore_t order by id\n");
  conctest::CaseFile read_back;
  // An empty message stands for success, and comparing the message rather than ok() shows the
  // reader's error when the file does not parse.
  EXPECT_EQ(conctest::read_case_file(dir.file("found/explore-99-17.spec"), read_back).message(),
            "");
  // Two sessions of two steps, each with a begin and a commit, make 2 * (2 + 2) = 8 steps. The
  // extra step of the original must not turn up here, since the file holds the smallest case.
  EXPECT_EQ(read_back.steps.size(), 8u);
  EXPECT_EQ(test_support::read_file(dir.file("found/explore-99-17.transcript")),
            "permutation 1 of 1: ...\n");
  // The listing is put together from the same run, path and class that the file was written with,
  // and found_line is expected to end with that path.
  FoundListing listing{17, found_case_path(dir.file("found"), 99, 17), anomaly_class(found)};
  EXPECT_EQ(found_line(found, listing),
            "found: run 17 NOT serializable, shrunk to 2 sessions of 2 and 2 steps (a lost "
            "update): " +
                listing.path + "\n");
}

// A second find of the same seed and run (the exploration repeated) goes beside the first, which
// stays as it was, edits included; the names go on past a stray transcript too.
TEST(FoundCase, AFoundCaseIsNeverWrittenOver) {
  test_support::TempDir dir;
  FoundCase found = found_of({{read(1), write(1, 30)}, false}, {{read(1), write(1, 40)}, false},
                             "id|value\n1|10\n");
  std::string first, second, third;
  ASSERT_TRUE(write_found_case(found, dir.path(), 99, first).ok());
  // Replacing the content of the first file makes a later overwrite visible; writing the same find
  // again would otherwise leave identical text and prove nothing.
  ASSERT_TRUE(test_support::write_file(first, "# edited by hand\n"));
  // A suffix is free only when neither of its files exists. This lone transcript therefore uses up
  // suffix 2 although there is no spec beside it, and the next two finds get 3 and 4.
  ASSERT_TRUE(test_support::write_file(dir.file("explore-99-17-2.transcript"), "stray\n"));
  ASSERT_TRUE(write_found_case(found, dir.path(), 99, second).ok());
  ASSERT_TRUE(write_found_case(found, dir.path(), 99, third).ok());
  EXPECT_EQ(first, dir.file("explore-99-17.spec"));
  EXPECT_EQ(second, dir.file("explore-99-17-3.spec"));
  EXPECT_EQ(third, dir.file("explore-99-17-4.spec"));
  EXPECT_EQ(test_support::read_file(first), "# edited by hand\n");
  EXPECT_EQ(test_support::read_file(dir.file("explore-99-17-2.transcript")), "stray\n");
  EXPECT_EQ(test_support::read_file(dir.file("explore-99-17-3.transcript")),
            "permutation 1 of 1: ...\n");
}

// A reply with a NUL byte or bytes that are not UTF-8 is escaped in the comment, so that the case
// file still reads.
TEST(FoundCase, RepliesInTheCommentAreMadePrintable) {
  test_support::TempDir dir;
  FoundCase found = found_of({{read(1), write(1, 30)}, false}, {{read(1), write(1, 40)}, false},
                             "id|value\n1|10\n");
  // The length is given explicitly because the text holds a NUL, at which construction from a
  // plain literal would stop. The 16 bytes are 12 up to and including the letter a, then the NUL,
  // b, 0xff and the newline.
  found.judged.verdict_text += std::string("judge:   1|a\0b\xff\n", 16);
  std::string path;
  ASSERT_TRUE(write_found_case(found, dir.path(), 5, path).ok());
  std::string text = test_support::read_file(path);
  // The doubled backslashes look for the visible characters \0 and \xff in the file, not for the
  // raw bytes, while the newline that ends the line stays a real one.
  EXPECT_NE(text.find("# judge:   1|a\\0b\\xff\n"), std::string::npos) << text;
  conctest::CaseFile read_back;
  EXPECT_EQ(conctest::read_case_file(path, read_back).message(), "");
}

TEST(FoundCase, AnUnwritableDirectoryIsOneLineNamingIt) {
  test_support::TempDir dir;
  // A regular file in the middle of the path makes the directory impossible to create for every
  // user. Removed permissions would not do that for a test run as root.
  ASSERT_TRUE(test_support::write_file(dir.file("plain"), "a file, not a directory"));
  FoundCase found = found_of({{write(1, 30)}, true}, {{read(1)}, false}, "1|30\n");
  std::string path;
  EXPECT_EQ(write_found_case(found, dir.file("plain/found"), 1, path).message(),
            "cannot make directory " + dir.file("plain/found") + ": Not a directory");
}

TEST(ExploreReport, TheSummaryListsTheCasesFoundInRunOrderAndTheSeed) {
  // The counts add up to the runs, 185 + 3 + 12 = 200, and 200 runs in 20000 ms give the 10.0/s
  // expected in both texts.
  LoopTotals totals;
  totals.runs = 200;
  totals.serializable = 185;
  totals.not_serializable = 3;
  totals.given_up = 12;
  totals.elapsed_ms = 20000;
  // The listings are passed as runs 58, 17, 131 and expected as 17, 58, 131. That order is by
  // number: sorted as text, 131 would come first. Run 58 has no anomaly class, so its line ends
  // without parentheses.
  std::string text = summary_text(totals,
                                  {{58, "d/explore-5-58.spec", ""},
                                   {17, "d/explore-5-17.spec", "a lost update"},
                                   {131, "d/explore-5-131.spec", "a write skew"}},
                                  5);
  EXPECT_EQ(text,
            "200 runs in 20.0 s (10.0/s): 185 serializable, 3 NOT serializable, 0 undecided, 12 "
            "with steps given up\n"
            "  d/explore-5-17.spec (a lost update)\n"
            "  d/explore-5-58.spec\n"
            "  d/explore-5-131.spec (a write skew)\n"
            "seed 5: repeat with --seed 5 and the same options\n");
  EXPECT_EQ(progress_line(totals), "runs 200 (10.0/s), found 3, undecided 0, given up 12");
}

struct StatusCase {
  int64_t not_serializable, undecided, given_up, failed;
  bool write_failed;
  int status;
};

TEST(ExploreReport, TheExitStatus) {
  // The rows fix which status wins when several apply. A failed run or a failed write gives 1 even
  // beside a find, a find gives 4 even beside undecided or given-up runs, those two alone give 3,
  // and 0 is left for a loop with none of them.
  const StatusCase cases[] = {
      {0, 0, 0, 0, false, 0}, {2, 0, 0, 0, false, 4}, {2, 1, 1, 0, false, 4},
      {0, 1, 0, 0, false, 3}, {0, 0, 1, 0, false, 3}, {2, 0, 0, 1, false, 1},
      {0, 0, 0, 0, true, 1},
  };
  for (const StatusCase& c : cases) {
    // Fresh totals for each row keep the counts of one case from leaking into the next.
    LoopTotals totals;
    totals.not_serializable = c.not_serializable;
    totals.undecided = c.undecided;
    totals.given_up = c.given_up;
    totals.failed = c.failed;
    EXPECT_EQ(explore_exit_status(totals, c.write_failed), c.status)
        << c.not_serializable << " " << c.undecided << " " << c.given_up << " " << c.failed;
  }
}

}  // namespace

}  // namespace explore
