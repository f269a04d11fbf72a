#pragma once
// The SQL text of a case file's blocks: where quoted text and comments end, where a block ends,
// and how a block is split into its statements.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace conctest {

// True for the white space of a case file: space, tab, line feed, carriage return, form feed and
// vertical tab.
bool is_white_space(char c);

// The text without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

// What starts at some position of SQL text, as far as splitting is concerned.
enum class SqlQuoteKind {
  NONE,           // an ordinary byte
  STRING,         // '...', with '' standing for one quote
  IDENTIFIER,     // "...", with "" standing for one quote
  DOLLAR_BODY,    // $$...$$ or $tag$...$tag$
  LINE_COMMENT,   // -- to the end of the line
  BLOCK_COMMENT,  // /* ... */, not nested
};

// The construct starting at text[pos] and the position just after its end. A line comment ends
// after its line feed, or at the end of the text. For a construct not closed before the end of the
// text, closed is false and end is text.size(). For an ordinary byte, kind is NONE and end is
// pos + 1. A '$' right after a letter, digit, '_' or '$' belongs to a word and opens nothing.
struct SqlSpan {
  SqlQuoteKind kind = SqlQuoteKind::NONE;
  size_t end = 0;
  bool closed = true;
};
SqlSpan sql_span_at(std::string_view text, size_t pos);

// The statements of a block's text. A statement runs from just after the previous splitting ';'
// (or the start) through its ';', trimmed of white space; comments in it are kept. A ';' splits
// unless it is inside a quoted construct or a comment, or inside the body of a
// CREATE [TEMP|TEMPORARY] TRIGGER statement between its BEGIN and the matching END (each CASE
// opens a level that its END closes). The text after the last ';' is one more statement, without
// ';'. Pieces that hold only white space and comments are dropped.
std::vector<std::string> split_statements(std::string_view text);

}  // namespace conctest
