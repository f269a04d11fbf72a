// The pieces of conctest-stress around the checker: the reading of replies, the command line, the
// summary and the case files, which conctest's own reader must take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conctest/case_parser.h"
#include "stress/case_out.h"
#include "stress/checker.h"
#include "stress/stress_options.h"
#include "stress/stress_report.h"
#include "stress/workload.h"

namespace stress {

namespace {

// Gives parse_read_reply one reply per row of a table, with the result and the values it must
// yield. The rows cover both workloads, since each has its own shape for a value and for an empty
// key.
TEST(Workload, ReadsRepliesOfEachShape) {
  struct Case {
    Workload workload;
    std::string reply;
    bool ok;
    std::vector<int64_t> values;
  };
  // Three replies mean an empty list: an empty row, no row at all and, for REGISTER, NULL. Among
  // the refused ones, "1,5" lacks the leading comma and ",1,,5" has nothing between two commas.
  const std::vector<Case> cases = {
      {Workload::APPEND, "v\n,1,5,9\n", true, {1, 5, 9}},
      {Workload::APPEND, "v\n\n", true, {}},
      {Workload::APPEND, "v\n", true, {}},  // no row
      {Workload::APPEND, "v\n1,5\n", false, {}},
      {Workload::APPEND, "v\n,1,,5\n", false, {}},
      {Workload::APPEND, "v\n,1\n,2\n", false, {}},  // two rows
      {Workload::APPEND, "ERROR: no such table\n", false, {}},
      {Workload::REGISTER, "v\nNULL\n", true, {}},
      {Workload::REGISTER, "v\n42\n", true, {42}},
      {Workload::REGISTER, "v\nx\n", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> values;
    EXPECT_EQ(parse_read_reply(c.workload, c.reply, values), c.ok) << c.reply;
    // The values are compared only after success, because a refused reply can leave some behind:
    // ",1,,5" puts 1 into values before the empty element fails.
    if (c.ok) {
      EXPECT_EQ(values, c.values) << c.reply;
    }
  }
  EXPECT_EQ(write_statement(Workload::APPEND, 3, 17),
            "update conctest_lists set v = v || ',' || '17' where k = 3");
  EXPECT_EQ(read_statement(Workload::APPEND, 3), "select v from conctest_lists where k = 3");
}

// One full command line must set each field it names; then each bad line must give its exact
// message.
TEST(StressOptions, ReadsTheShapeAndRefusesBadLines) {
  StressOptions options;
  common::CommandLineRequest outcome;
  // ASSERT ends the test here on failure, as the checks below read options that a failed parse
  // need not have filled.
  ASSERT_TRUE(parse_stress_options({"-s", "/tmp/x.sock", "--sessions", "4", "--ops", "2-3",
                                    "--time", "5", "--workload", "register", "--strict"},
                                   options, outcome)
                  .ok());
  EXPECT_EQ(options.driver.sessions, 4);
  EXPECT_EQ(options.driver.ops_min, 2);
  EXPECT_EQ(options.driver.ops_max, 3);
  EXPECT_EQ(options.driver.transactions, 0u);  // --time alone sets no count
  // The option counts seconds and the field milliseconds, so 5 becomes 5000.
  EXPECT_EQ(options.driver.time_limit_ms, 5000);
  EXPECT_EQ(options.driver.workload, Workload::REGISTER);
  EXPECT_TRUE(options.strict);
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  // In "3-2" both numbers are within 1 to 100, so only their order is wrong. The --check and
  // --server rows hold options that are refused for being given together.
  const std::vector<Bad> bad = {
      {{"--ops", "3-2"}, "bad --ops '3-2' (MIN-MAX, 1 to 100, MIN at most MAX)"},
      {{"--sessions", "0"}, "bad --sessions '0' (1 to 256)"},
      {{"--workload", "bank"}, "bad --workload 'bank' (append or register)"},
      {{"--check", "h", "--sessions", "2"},
       "--check takes no --sessions: it checks a history without a server"},
      {{"-s", "a", "--server", "x {socket}"}, "-s, -h/-p and --server exclude one another"},
      {{"extra"}, "unexpected argument 'extra'; conctest-stress takes options only"},
  };
  for (const Bad& b : bad) {
    // Fresh options for each row, so that nothing set by one bad line reaches the next.
    StressOptions o;
    EXPECT_EQ(parse_stress_options(b.args, o, outcome).message(), b.message);
  }
}

// Checks the rounding, the thousands separator and the singular forms: 20000 / 4.1 is 4878.05,
// shown as 4,878, and 1 / 0.5 is 2. The shorter time is shown with three decimals.
TEST(StressReport, SummaryLine) {
  RunFigures figures;
  figures.transactions = 20000;
  figures.seconds = 4.1;
  EXPECT_EQ(summary_line(figures, 0), "20,000 transactions in 4.1 s (4,878/s), 0 anomalies");
  figures.transactions = 1;
  figures.seconds = 0.5;
  EXPECT_EQ(summary_line(figures, 1), "1 transaction in 0.500 s (2/s), 1 anomaly");
}

// Walks undecided_line through its three answers: nothing committed, some parts undecided, and
// nothing left to report.
TEST(StressReport, UndecidedParts) {
  CheckResult result;
  RunFigures figures;
  figures.transactions = 10;
  result.committed = 0;
  EXPECT_EQ(undecided_line(result, figures), "undecided: no transaction committed");
  result.committed = 8;
  result.undetermined = 2;
  // One of the two commits without a reply was seen by a read, so 2 - 1 = 1 is reported.
  result.undetermined_observed = 1;
  figures.unknown_reads = 3;
  EXPECT_EQ(undecided_line(result, figures),
            "undecided: 1 commit without a reply, 3 reads whose replies were not understood");
  // Now both were seen, 2 - 2 = 0, and with no unknown reads the line must be empty although
  // undetermined is still 2.
  result.undetermined_observed = 2;
  figures.unknown_reads = 0;
  EXPECT_EQ(undecided_line(result, figures), "");
}

// A write skew of T7 and T9, after T1 and before T10; its case has the two sessions, the keys'
// first values and the steps in the order the server answered them.
TEST(CaseOut, AWriteSkewBecomesACaseConctestReads) {
  // Builds the history by hand, has the checker find the anomaly, writes it as a case and parses
  // that case with conctest's own reader.
  History history;
  // Adds one committed transaction; values holds what its reads returned, one read after the other
  // in the order of ops.
  auto txn = [&](int64_t id, std::vector<Step> steps, std::vector<Op> ops,
                 std::vector<int64_t> values) {
    Transaction t;
    t.id = id;
    t.outcome = Outcome::COMMITTED;
    t.steps = std::move(steps);
    add_transaction(history, t, ops, values);
  };
  // T1 and T10 get no steps, so they add no session to the case. T1's value 3 has to appear there
  // as the first content of key 1.
  Op append3{OpKind::WRITE, true, 1, 3, 0, 0};
  txn(1, {}, {append3}, {});
  Op read1{OpKind::READ, true, 1, 0, 0, 1};
  Op append2{OpKind::WRITE, true, 2, 8, 0, 0};
  Op read2{OpKind::READ, true, 2, 0, 0, 0};
  Op append1{OpKind::WRITE, true, 1, 9, 0, 0};
  // T7 reads key 1 as [3], without the 9 that T9 appends, and T9 reads key 2 as empty, without
  // T7's 8. Each therefore precedes the other, which is the cycle expected below.
  txn(7,
      {{"begin", "OK\n", 0, 10},
       {read_statement(Workload::APPEND, 1), "v\n,3\n", 10, 40},
       {write_statement(Workload::APPEND, 2, 8), "OK\n", 40, 60},
       {"commit", "OK\n", 60, 90}},
      {read1, append2}, {3});
  txn(9,
      {{"begin", "OK\n", 5, 15},
       {read_statement(Workload::APPEND, 2), "v\n\n", 15, 30},
       {write_statement(Workload::APPEND, 1, 9), "OK\n", 30, 50},
       {"commit", "OK\n", 50, 70}},
      {read2, append1}, {});
  // The last number is how many of the values a read takes: key 1 gets 3 and 9, key 2 gets 8. This
  // shows that 9 came after the 3 that T7 read.
  Op final_read1{OpKind::READ, true, 1, 0, 0, 2};
  Op final_read2{OpKind::READ, true, 2, 0, 0, 1};
  txn(10, {}, {final_read1, final_read2}, {3, 9, 8});
  CheckResult result = check_history(history, CheckOptions());
  // Must hold before anomalies[0] is used below.
  ASSERT_EQ(result.anomalies.size(), 1u);
  ASSERT_EQ(describe_anomaly(history, result.anomalies[0]),
            "G2-item: T7 -rw(k1)-> T9 -rw(k2)-> T7");
  std::string text = anomaly_case(history, result.anomalies[0], "seed 5");
  EXPECT_NE(text.find("\n# judge: final select k, v from conctest_lists order by k\n"),
            std::string::npos)
      << text;
  // The sentence is wrapped in the case's comment, so the text looked for spans the line break and
  // the next "#".
  EXPECT_NE(text.find("it may not\n# reproduce"), std::string::npos) << text;
  EXPECT_NE(text.find("  insert into conctest_lists values (1, ',3');\n"), std::string::npos);
  EXPECT_NE(text.find("  insert into conctest_lists values (2, '');\n"), std::string::npos);
  // Ordered by reply time: 10, 15, 30, 40, 50, 60, 70, 90. By sending time t7_2 (sent at 10) would
  // come before t9_2 (sent at 15).
  EXPECT_NE(text.find("\npermutation t7_1 t9_1 t9_2 t7_2 t9_3 t7_3 t9_4 t7_4\n"), std::string::npos)
      << text;
  conctest::CaseFile parsed;
  common::Status status = conctest::parse_case(text, parsed);
  ASSERT_TRUE(status.ok()) << status.message() << "\n" << text;
  // Four fits the two setup_statements plus one insert for each of the two keys.
  EXPECT_EQ(parsed.setup_sqls.size(), 4u);
  EXPECT_EQ(parsed.sessions.size(), 2u);
  EXPECT_EQ(parsed.steps.size(), 8u);
  EXPECT_EQ(parsed.permutations.size(), 1u);
}

}  // namespace

}  // namespace stress
