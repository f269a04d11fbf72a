// The history file: what is written reads back the same, and a broken line is refused with its
// line number.

#include "stress/history_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stress {

namespace {

// Builds one transaction with a reply to each statement and one left undetermined, so that the
// round trip meets known and unknown reads, a write, a missing reply and characters that need
// escapes.
History sample() {
  History history;
  Transaction t1;
  t1.id = 1;
  t1.session = 2;
  t1.outcome = Outcome::COMMITTED;
  t1.begin_us = 10;
  t1.end_us = 90;
  t1.steps = {{"begin", "OK\n", 10, 12},
              {"select v from conctest_lists where k = 3", "v\n,1,5\n", 12, 30},
              {"update conctest_lists set v = v || ',' || '7' where k = 4", "OK\n", 30, 40},
              {"commit", "OK\n", 40, 90}};
  // kind and known keep their defaults, a READ that was answered; add_transaction sets first and
  // takes the two values 1 and 5.
  Op read;
  read.key = 3;
  read.count = 2;
  Op append;
  append.kind = OpKind::WRITE;
  append.key = 4;
  append.value = 7;
  add_transaction(history, t1, {read, append}, {1, 5});
  Transaction t2;
  t2.id = 2;
  t2.session = 1;
  t2.outcome = Outcome::UNDETERMINED;
  t2.begin_us = 20;
  // The quotes, tab, backslash and \x01 byte go through the escapes of append_json_string. The
  // last step's -1 makes its reply null in the file, and end_us keeps its default of -1.
  t2.steps = {{"begin", "OK\n", 20, 21},
              {"select \"v\"\tfrom x", "ERROR: a \\ \"quoted\" \x01 message\n", 21, 22},
              {"commit", "", 23, -1}};
  Op unknown;
  unknown.key = 9;
  unknown.known = false;
  add_transaction(history, t2, {unknown}, {});
  return history;
}

// Joins the lines as write_history does, but in memory, so the tests need no file.
std::string file_text(const History& history) {
  std::string text = history_header(history.workload);
  for (const Transaction& txn : history.transactions) text += history_line(history, txn);
  return text;
}

// Compares the fields one by one, then writes the parsed history again: its steps then come from
// steps_json, so equal text also covers the copying of unparsed steps.
TEST(HistoryFile, ReadsBackWhatWasWritten) {
  History written = sample();
  std::string text = file_text(written);
  History read;
  common::Status parsed = parse_history(text, "h.jsonl", read);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  ASSERT_EQ(read.transactions.size(), 2u);
  EXPECT_EQ(read.values, written.values);
  ASSERT_EQ(read.ops.size(), written.ops.size());
  for (size_t i = 0; i < read.ops.size(); ++i) {
    EXPECT_EQ(read.ops[i].kind, written.ops[i].kind);
    EXPECT_EQ(read.ops[i].known, written.ops[i].known);
    EXPECT_EQ(read.ops[i].key, written.ops[i].key);
    EXPECT_EQ(read.ops[i].value, written.ops[i].value);
    EXPECT_EQ(read.ops[i].count, written.ops[i].count);
  }
  for (size_t t = 0; t < 2; ++t) {
    const Transaction& a = written.transactions[t];
    const Transaction& b = read.transactions[t];
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.session, a.session);
    EXPECT_EQ(b.outcome, a.outcome);
    EXPECT_EQ(b.begin_us, a.begin_us);
    EXPECT_EQ(b.end_us, a.end_us);
    // The parsed transaction has an empty steps vector, so its steps are compared through
    // transaction_steps, which parses their text.
    std::vector<Step> steps = transaction_steps(b);
    ASSERT_EQ(steps.size(), a.steps.size());
    for (size_t s = 0; s < steps.size(); ++s) {
      EXPECT_EQ(steps[s].statement, a.steps[s].statement);
      EXPECT_EQ(steps[s].reply, a.steps[s].reply);
      EXPECT_EQ(steps[s].sent_us, a.steps[s].sent_us);
      EXPECT_EQ(steps[s].replied_us, a.steps[s].replied_us);
    }
  }
  // A history read from a file writes the same lines again.
  EXPECT_EQ(file_text(read), text);
}

// Compares whole messages, so a change of wording in the parser must be made here too.
TEST(HistoryFile, RefusesBrokenLinesWithTheirNumber) {
  const std::string header = history_header(Workload::APPEND);
  struct Bad {
    std::string text;
    std::string message;
  };
  // Empty text has no line to name, so its message has no number. The case with a blank line after
  // the header expects 3, since blank lines count, and fails because a number must follow the
  // comma in "[1,]".
  const std::vector<Bad> cases = {
      {"", "h: empty: not a conctest-stress history"},
      {"{\"other\":1}\n", "h:1: not a conctest-stress history"},
      {header + "{\"txn\":1,\"ops\":[[\"x\",1,2]]}\n", "h:2: unknown op 'x'"},
      {header + "\n{\"txn\":1,\"ops\":[[\"r\",1,[1,]]]}\n", "h:3: expected a whole number"},
      {header + "{\"session\":1}\n", "h:2: a transaction needs \"txn\""},
      {header + "{\"txn\":1,\"outcome\":\"maybe\"}\n", "h:2: unknown outcome 'maybe'"},
      {header + "{\"txn\":1} x\n", "h:2: text after the line's value"},
  };
  for (const Bad& bad : cases) {
    History history;
    EXPECT_EQ(parse_history(bad.text, "h", history).message(), bad.message) << bad.text;
  }
}

}  // namespace

}  // namespace stress
