// The two built-in reply readers as a table of replies and the rows read from them, the error
// prefixes, and the first words an abort is counted by.
#include "tpcc/reply_reader.h"

#include <gtest/gtest.h>

namespace tpcc {
namespace {

// One reply and what reading it should give; complete is the expected ok() of read_rows.
struct ReadCase {
  const char* name;
  std::string reply;
  std::vector<Row> rows;
  bool complete;
};

// Writes rows as text such as "[<1><x>][<2><y>]", so that a failed check shows where fields and
// rows begin. No rows gives "", while a row of one empty field gives "[<>]".
std::string show(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    text += "[";
    for (const std::string& field : row) text += "<" + field + ">";
    text += "]";
  }
  return text;
}

TEST(RefserverReader, ReadsRowsWithEscapes) {
  // The C++ literals double each backslash: the third reply holds x\|y\\z and must read as x|y\z.
  // The expected NUL field is built with a length because a plain literal would end at the NUL.
  const ReadCase CASES[] = {
      {"header only", "a|b\n", {}, true},
      {"two rows", "a|b\n1|x\n2|y\n", {{"1", "x"}, {"2", "y"}}, true},
      {"escaped bar and backslash", "a\nx\\|y\\\\z\n", {{"x|y\\z"}}, true},
      {"line ends and tab", "a\n1\\n2\\r3\\t4\n", {{"1\n2\r3\t4"}}, true},
      {"NUL and hex", "a|b\n\\0|\\x1b\\xff\n", {{std::string("\0", 1), "\x1b\xff"}}, true},
      {"empty fields", "a|b|c\n||\n", {{"", "", ""}}, true},
      {"no last line end", "a\n7", {{"7"}}, true},
      {"NULL is text", "a\nNULL\n", {{"NULL"}}, true},
      {"cut result", "a\n1\n(result cut: 1 of 9 rows shown)\n", {}, false},
      {"empty reply", "", {}, false},
  };
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  for (const ReadCase& c : CASES) {
    std::vector<Row> rows;
    common::Status read = reader->read_rows(c.reply, rows);
    EXPECT_EQ(read.ok(), c.complete) << c.name;
    if (c.complete) {
      EXPECT_EQ(show(rows), show(c.rows)) << c.name;
    } else {
      // The rows of a failed read are not compared, because a cut result leaves those before its
      // marker in place.
      EXPECT_FALSE(read.message().empty()) << c.name;
    }
  }
}

TEST(PlainReader, SplitsAtTheSeparatorWithoutHeader) {
  const ReadCase CASES[] = {
      {"OK alone", "OK\n", {}, true},
      {"empty", "", {}, true},
      {"rows", "1, x\n2, y\n", {{"1", "x"}, {"2", "y"}}, true},
      {"no escapes", "a\\|b, c\n", {{"a\\|b", "c"}}, true},
      {"blank lines skipped", "1, 2\n\n3, 4\n", {{"1", "2"}, {"3", "4"}}, true},
  };
  // A separator of two characters checks that the whole of it is skipped: "1, x" must give "x"
  // without a leading space.
  std::unique_ptr<ReplyReader> reader = make_plain_reader(", ");
  for (const ReadCase& c : CASES) {
    std::vector<Row> rows;
    // No case here expects a failure, so the rows are compared each time.
    EXPECT_EQ(reader->read_rows(c.reply, rows).ok(), c.complete) << c.name;
    EXPECT_EQ(show(rows), show(c.rows)) << c.name;
  }
}

TEST(ReplyRules, ErrorPrefixesAndFirstWords) {
  ReplyRules rules;
  EXPECT_TRUE(rules.is_error("ERROR: no such table: x\n"));
  EXPECT_TRUE(rules.is_error("ABORTED: transaction rolled back: ...\n"));
  EXPECT_FALSE(rules.is_error("OK\n"));
  // Prefixes are matched with case, so a lower-case "error" is an ordinary reply.
  EXPECT_FALSE(rules.is_error("error\n"));
  // Assigning replaces the default prefixes instead of adding to them, so "ERROR" no longer
  // counts.
  rules.error_prefixes = {"E!"};
  EXPECT_TRUE(rules.is_error("E! bad"));
  EXPECT_FALSE(rules.is_error("ERROR: x"));
  EXPECT_EQ(first_words("ERROR: deadlock detected\n"), "ERROR: deadlock detected");
  EXPECT_EQ(first_words("ABORTED: transaction rolled back: another transaction holds a lock this "
                        "statement needs (database is locked)\n"),
            "ABORTED: transaction rolled back: another transaction holds a");
  // Runs of spaces shrink to one, the ninth word is dropped and the second line is ignored.
  EXPECT_EQ(first_words("ERROR:  two  spaces in a reply of more than eight words\nline 2"),
            "ERROR: two spaces in a reply of more");
}

}  // namespace
}  // namespace tpcc
