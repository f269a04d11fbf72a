/*
 * Splits a statement into lower-cased words, each with its parenthesis depth and whether it is
 * called, and answers two questions from that list without parsing SQL. words_of makes one pass
 * and steps over quoted text and comments. Both public functions start from its result: one looks
 * for `order` directly followed by `by` at depth 0, the other for calls at any depth and then for
 * LIMIT or OFFSET at depth 0. No state is kept between calls.
 */
#include "judge/statement_words.h"

#include <cctype>
#include <vector>

#include "conctest/sql_statements.h"

namespace judge {

namespace {

// A word of a statement outside quotes and comments, lower-cased, with its parenthesis depth and
// whether a '(' follows it (white space between allowed).
struct Word {
  std::string text;
  int depth = 0;
  bool called = false;
};

bool word_byte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<Word> words_of(std::string_view sql) {
  std::vector<Word> words;
  int depth = 0;
  size_t pos = 0;
  while (pos < sql.size()) {
    conctest::SqlSpan span = conctest::sql_span_at(sql, pos);
    if (span.kind != conctest::SqlQuoteKind::NONE) {
      pos = span.end;
      continue;
    }
    char c = sql[pos];
    if (c == '(') {
      // The depth test drops words inside a closed parenthesis: at the second '(' of `f(x) (` the
      // last word is x, at depth 1.
      if (!words.empty() && words.back().depth == depth && words.back().called == false &&
          pos > 0) {
        // Only a '(' right after the word (or after white space after it) is a call.
        size_t back = pos;
        while (back > 0 && conctest::is_white_space(sql[back - 1])) --back;
        // In `a + (b)` the byte before the '(' and its white space is '+', so a is not called.
        if (back > 0 && word_byte(sql[back - 1])) words.back().called = true;
      }
      ++depth;
      ++pos;
      continue;
    }
    if (c == ')') {
      // A stray ')' leaves the depth at 0 instead of making it negative.
      if (depth > 0) --depth;
      ++pos;
      continue;
    }
    if (word_byte(c)) {
      Word word;
      word.depth = depth;
      while (pos < sql.size() && word_byte(sql[pos])) {
        word.text += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[pos])));
        ++pos;
      }
      words.push_back(std::move(word));
      continue;
    }
    ++pos;
  }
  return words;
}

bool outer_order_by(const std::vector<Word>& words) {
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].depth == 0 && words[i].text == "order" && words[i + 1].depth == 0 &&
        words[i + 1].text == "by") {
      return true;
    }
  }
  return false;
}

}  // namespace

bool has_outer_order_by(std::string_view sql) { return outer_order_by(words_of(sql)); }

std::string nondeterminism_of(std::string_view sql) {
  std::vector<Word> words = words_of(sql);
  for (const Word& word : words) {
    if (!word.called) continue;
    if (word.text == "now" || word.text == "random") return word.text + "()";
    if (word.text == "nextval") return "nextval(";
  }
  // Calls are looked for first because an ORDER BY does not settle them: `order by random()` still
  // gives random().
  if (outer_order_by(words)) return "";
  for (const Word& word : words) {
    if (word.depth != 0) continue;
    if (word.text == "limit") return "LIMIT without ORDER BY";
    if (word.text == "offset") return "OFFSET without ORDER BY";
  }
  return "";
}

}  // namespace judge
