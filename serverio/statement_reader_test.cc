/*
 * Checks how StatementReader cuts a byte stream into statements at NUL bytes, with the bytes going
 * in through feed or feed_to_nul and the statements coming out through next. The frame helper
 * replays one stream in pieces of a chosen size, so that one expected list can be held against
 * several ways of cutting the stream. The other tests drive a reader by hand to look at its state
 * between calls, such as has_partial while bytes still wait for their NUL.
 */
#include "serverio/statement_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace serverio {
namespace {

using namespace std::string_literals;

// Feeds `stream` in pieces of `piece` bytes and returns what the reader hands out; an
// oversized statement shows as "<oversized>".
std::vector<std::string> frame(const std::string& stream, std::size_t piece,
                               std::size_t max = UNLIMITED_STATEMENT_BYTES) {
  StatementReader reader(max);
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < stream.size(); pos += piece) {
    reader.feed(std::string_view(stream).substr(pos, piece));
    // Drained after each piece, because one piece can complete several statements. Bytes behind
    // the last NUL never show in the result.
    while (auto statement = reader.next()) {
      out.push_back(statement->oversized ? "<oversized>" : statement->text);
    }
  }
  return out;
}

TEST(StatementReaderTest, SplitsAtEveryNulWhateverThePieces) {
  // The s suffix keeps the NULs inside the string; a plain literal would end at the first. The two
  // adjacent NULs give the empty statement.
  const std::string stream = "select 1;\0\0begin;\ncommit;\0"s;
  const std::vector<std::string> expected = {"select 1;", "", "begin;\ncommit;"};
  for (std::size_t piece : {1u, 2u, 5u, 100u}) EXPECT_EQ(frame(stream, piece), expected);
}

TEST(StatementReaderTest, KeepsBytesUnchangedAndWaitsForTheNul) {
  StatementReader reader;
  reader.feed("\xff\xfe\r\n'unterminated");
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.has_partial());
  reader.feed("\0"s);
  auto statement = reader.next();
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->text, "\xff\xfe\r\n'unterminated");
  EXPECT_FALSE(reader.has_partial());
  EXPECT_FALSE(reader.has_ready());
}

TEST(StatementReaderTest, OversizedStatementIsDroppedInItsPlace) {
  // With a limit of 10, the 50 x's are over it, while the 10 y's are exactly at it and still come
  // out whole.
  const std::string stream =
      "ok1\0"s + std::string(50, 'x') + "\0ok2\0"s + std::string(10, 'y') + "\0"s;
  const std::vector<std::string> expected = {"ok1", "<oversized>", "ok2", std::string(10, 'y')};
  for (std::size_t piece : {1u, 7u, 1000u}) EXPECT_EQ(frame(stream, piece, 10), expected);
}

TEST(StatementReaderTest, LongStreamStaysBounded) {
  StatementReader reader(1000);
  for (int i = 0; i < 10'000; ++i) reader.feed(std::string(1000, 'z'));
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.has_partial());
  reader.feed("\0"s);
  auto statement = reader.next();
  ASSERT_TRUE(statement);
  EXPECT_TRUE(statement->oversized);
  EXPECT_TRUE(statement->text.empty());
}

// feed_to_nul takes one statement at a time, so that a caller can stop after any of them.
TEST(StatementReaderTest, FeedToNulStopsAfterEachStatement) {
  StatementReader reader;
  const std::string stream = "a\0bc\0tail"s;
  std::string_view rest = stream;
  std::vector<std::size_t> taken;
  std::vector<std::string> texts;
  while (!rest.empty()) {
    const std::size_t n = reader.feed_to_nul(rest);
    taken.push_back(n);
    rest.remove_prefix(n);
    while (auto statement = reader.next()) texts.push_back(statement->text);
  }
  // "a" and its NUL make 2 bytes, "bc" and its NUL 3; "tail" has no NUL, so all 4 remaining bytes
  // are taken and wait.
  EXPECT_EQ(taken, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "bc"}));
  EXPECT_TRUE(reader.has_partial());
  // Only the NUL is taken, which completes "tail"; "rest" stays with the caller, so nothing
  // partial is left below.
  EXPECT_EQ(reader.feed_to_nul("\0rest"s), 1u);
  auto statement = reader.next();
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->text, "tail");
  EXPECT_FALSE(reader.has_partial());
}

}  // namespace
}  // namespace serverio
