/*
 * Checks the exact bytes of reply texts: escaped fields, blob literals, error lines and the
 * replies that ResultReply builds. Most size checks sit right at MAX_REPLY_BYTES, where one byte
 * decides between a whole reply and a cut one. The expected sizes are worked out from that
 * constant and from the length of the marker line, so a change to the marker's wording moves them
 * too.
 */
#include "refserver/loop/reply_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refserver {
namespace {

struct EscapeCase {
  std::string raw;
  std::string shown;
};

TEST(EscapeFieldTest, ShowsEveryByteAsPrintableUtf8) {
  const EscapeCase cases[] = {
      {"plain text 123", "plain text 123"},
      {"a|b", "a\\|b"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines\r\n", "two\\nlines\\r\\n"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0inside", 10), "nul\\0inside"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},            // truncated sequence
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  // The expected text labels the case because it is printable, while the raw text may hold NUL or
  // control bytes.
  for (const EscapeCase& c : cases) EXPECT_EQ(escape_field(c.raw), c.shown) << c.shown;
}

TEST(FormatBlobTest, ShowsHexLiteral) {
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  EXPECT_EQ(format_blob(std::string("\x00\x1a\xff", 3)), "X'001AFF'");
  EXPECT_EQ(format_blob(""), "X''");
}

TEST(FormatErrorTest, OneEscapedLine) {
  EXPECT_EQ(format_error("no such table: t"), "ERROR: no such table: t\n");
  EXPECT_EQ(format_error("near \"\n\": syntax error"), "ERROR: near \"\\n\": syntax error\n");
  EXPECT_EQ(format_aborted("why"), "ABORTED: why\n");
}

// The message has 8191 - 7 - 1 = 8183 bytes of room after "ERROR: " and before the LF. For the
// two-byte units 4091 pieces (8182 bytes) go in, then one is dropped so that "..." fits: 8180 + 3
// = 8183.
TEST(FormatErrorTest, LongMessageIsShortenedToFit) {
  // Two-byte characters and escapes must not be split at the cut.
  for (const std::string unit : {"x", "\xc3\xa9", "\n"}) {
    std::string message;
    while (message.size() < 3 * MAX_REPLY_BYTES) message += unit;
    const std::string reply = format_error(message);
    EXPECT_LE(reply.size(), MAX_REPLY_BYTES);
    EXPECT_GT(reply.size(), MAX_REPLY_BYTES - 8);
    EXPECT_EQ(reply.substr(reply.size() - 4), "...\n");
    // The message's own LFs must come out as \n escapes, so the one real LF is the last byte.
    EXPECT_EQ(reply.find('\n'), reply.size() - 1);
    // The 11 bytes taken off are the 7 of the prefix, the 3 dots and the LF.
    const std::string body = reply.substr(7, reply.size() - 11);  // between "ERROR: " and "..."
    if (unit == "\n") {
      EXPECT_EQ(body.size() % 2, 0u) << "an escape was split";
    } else if (unit == "\xc3\xa9") {
      // Escaping leaves a whole character as it is but turns a lone \xc3 into four bytes, so a
      // split character would change the text.
      EXPECT_EQ(escape_field(body), body) << "a character was split";
    }
  }
}

TEST(ResultReplyTest, HeaderThenRows) {
  ResultReply reply;
  reply.set_header("id|name");
  reply.add_row("1|a");
  reply.add_row("2|NULL");
  EXPECT_EQ(reply.finish(), "id|name\n1|a\n2|NULL\n");
}

TEST(ResultReplyTest, NoRowsIsHeaderOnly) {
  ResultReply reply;
  reply.set_header("id");
  EXPECT_EQ(reply.finish(), "id\n");
}

// The sum is 2 + 8188 + 1 = 8191. append_line() refuses a line only when the total would exceed
// the limit, so this one still goes in.
TEST(ResultReplyTest, ExactlyFullReplyIsNotCut) {
  ResultReply reply;
  reply.set_header("h");                                 // 2 bytes
  reply.add_row(std::string(MAX_REPLY_BYTES - 3, 'v'));  // fills the rest with its LF
  const std::string text = reply.finish();
  EXPECT_EQ(text.size(), MAX_REPLY_BYTES);
  EXPECT_EQ(text.find("result cut"), std::string::npos);
}

// 1637 rows fit at first (2 + 1637 * 5 = 8187). The 38-byte marker then needs room, so finish()
// drops seven of them: 2 + 1630 * 5 + 38 = 8190.
TEST(ResultReplyTest, TooManyRowsAreCutAtALineWithMarker) {
  ResultReply reply;
  reply.set_header("n");
  const int rows = 3000;
  for (int i = 0; i < rows; ++i) reply.add_row(std::to_string(1000 + i));  // 5 bytes a line
  const std::string text = reply.finish();
  ASSERT_LE(text.size(), MAX_REPLY_BYTES);
  // The search starts before the marker's own LF, so it finds the LF that ends the last row.
  const std::size_t marker_start = text.rfind('\n', text.size() - 2) + 1;
  const std::string marker = text.substr(marker_start);
  // Everything before the marker is the header and whole rows, in order.
  const std::size_t shown = (marker_start - 2) / 5;
  EXPECT_EQ(marker, "(result cut: " + std::to_string(shown) + " of 3000 rows shown)\n");
  EXPECT_EQ((marker_start - 2) % 5, 0u);
  // Rows count up from 1000, so with 1630 shown the last one must read 2629.
  EXPECT_EQ(text.substr(marker_start - 5, 5), std::to_string(1000 + shown - 1) + "\n");
  EXPECT_GT(text.size() + 5, MAX_REPLY_BYTES) << "room for one more row was left";
}

TEST(ResultReplyTest, RowTooLongForAnyReplyLeavesHeaderAndMarker) {
  ResultReply reply;
  reply.set_header("big");
  reply.add_row(std::string(MAX_REPLY_BYTES, 'x'));
  reply.add_row("small");  // rows after the cut are counted, not shown
  EXPECT_EQ(reply.finish(), "big\n(result cut: 0 of 2 rows shown)\n");
}

// The kept text is 2 + 8182 + 2 = 8186 bytes and the marker takes 32. Dropping "b" frees only 2
// bytes, so the long row goes as well, and the count in the marker falls from 2 to 0.
TEST(ResultReplyTest, MarkerTakesRoomFromLastRows) {
  ResultReply reply;
  reply.set_header("h");
  reply.add_row(std::string(MAX_REPLY_BYTES - 10, 'a'));  // nearly full
  reply.add_row("b");
  reply.add_row("overflow row that does not fit");
  EXPECT_EQ(reply.finish(), "h\n(result cut: 0 of 3 rows shown)\n");
}

TEST(ResultReplyTest, HeaderTooLongIsCutWithAMarker) {
  struct HeaderCase {
    const char* name;
    std::string header;
    std::vector<std::string> rows;
    std::string expected_header;  // the cut header line, without its LF
  };
  const std::string marker_of_1 = "(result cut: 0 of 1 rows shown)\n";
  const std::string marker_of_0 = "(result cut: 0 of 0 rows shown)\n";
  // With a 32-byte marker and the LF of the header line, 8191 - 32 - 1 = 8158 bytes are left for
  // the cut header, dots included.
  const std::size_t room_1 = MAX_REPLY_BYTES - marker_of_1.size() - 1;  // the header and "..."
  const std::size_t room_0 = MAX_REPLY_BYTES - marker_of_0.size() - 1;
  // Long enough that the header overflows a reply by itself, whatever stands before it.
  const std::string tail(9000, 'h');
  // In the escape and character cases 8154 plain bytes come first. A two-byte piece would need
  // 8154 + 2 + 3 = 8159, one more than the room, so it is dropped. In the last case one plain byte
  // fewer makes it fit exactly.
  const std::vector<HeaderCase> cases = {
      {"with_a_row",
       std::string(MAX_REPLY_BYTES + 100, 'h'),
       {"r"},
       std::string(room_1 - 3, 'h') + "..."},
      {"no_rows", std::string(MAX_REPLY_BYTES * 3, 'h'), {}, std::string(room_0 - 3, 'h') + "..."},
      {"fits_alone_but_not_with_the_marker",
       std::string(MAX_REPLY_BYTES - 10, 'h'),
       {std::string(20, 'r')},
       std::string(room_1 - 3, 'h') + "..."},
      // An escape or a UTF-8 character across the cut is left out whole.
      {"hex_escape_at_the_cut",
       std::string(room_1 - 4, 'h') + "\\x01" + tail,
       {"r"},
       std::string(room_1 - 4, 'h') + "..."},
      {"short_escape_at_the_cut",
       std::string(room_1 - 4, 'h') + "\\|" + tail,
       {"r"},
       std::string(room_1 - 4, 'h') + "..."},
      {"utf8_at_the_cut",
       std::string(room_1 - 4, 'h') + "\xc3\xa9" + tail,
       {"r"},
       std::string(room_1 - 4, 'h') + "..."},
      {"utf8_that_fits",
       std::string(room_1 - 5, 'h') + "\xc3\xa9" + tail,
       {"r"},
       std::string(room_1 - 5, 'h') + "\xc3\xa9..."},
  };
  for (const HeaderCase& c : cases) {
    ResultReply reply;
    reply.set_header(c.header);
    for (const std::string& row : c.rows) reply.add_row(row);
    const std::string text = reply.finish();
    const std::string expected =
        c.expected_header + "\n" + (c.rows.empty() ? marker_of_0 : marker_of_1);
    EXPECT_LE(text.size(), MAX_REPLY_BYTES) << c.name;
    // Compared as a boolean: a mismatch of two 8 KB texts would flood the log.
    EXPECT_TRUE(text == expected) << c.name << ": " << text.size() << " bytes, ending in "
                                  << text.substr(text.size() > 60 ? text.size() - 60 : 0);
  }
}

// The header and its LF fill all 8191 bytes. No line was refused, so no marker is added and the
// header needs no cutting.
TEST(ResultReplyTest, HeaderThatFitsAloneWithNoRowsIsWhole) {
  ResultReply reply;
  reply.set_header(std::string(MAX_REPLY_BYTES - 1, 'h'));
  EXPECT_EQ(reply.finish(), std::string(MAX_REPLY_BYTES - 1, 'h') + "\n");
}

}  // namespace
}  // namespace refserver
