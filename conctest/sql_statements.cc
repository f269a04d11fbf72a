/*
 * Splits SQL text into statements at the semicolons that really end one. split_statements walks
 * the text and asks sql_span_at what starts at each position, jumping over quoted runs and
 * comments whole, so a ';' inside them is never seen. Plain words go to a TriggerTracker, which
 * holds back the split inside a trigger body. The tracker is replaced after each split, because
 * its word count starts at the statement's first word.
 */
#include "conctest/sql_statements.h"

namespace conctest {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_byte(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '$'; }

// The end of a quoted run opened by text[pos] == quote, where a doubled quote stands for one.
SqlSpan quoted_span(std::string_view text, size_t pos, char quote, SqlQuoteKind kind) {
  // For 'it''s' the quote at index 3 is followed by another, so both are skipped. The quote at
  // index 6 closes the run and the end is 7.
  for (size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return {kind, i + 1, true};
  }
  return {kind, text.size(), false};
}

// The length of the dollar-quote delimiter ($$ or $tag$) at text[pos], or 0 if there is none.
size_t dollar_delimiter_length(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  // A tag cannot start with a digit, so $1 is not taken for a delimiter.
  if (i < text.size() && is_digit(text[i])) return 0;
  while (i < text.size() && (is_letter(text[i]) || is_digit(text[i]) || text[i] == '_')) ++i;
  // Counts both dollar signs: 2 for $$ and 5 for $tag$.
  if (i < text.size() && text[i] == '$') return i + 1 - pos;
  return 0;
}

// Only word is folded, and only its ASCII letters, so upper has to be passed in upper case.
bool equals_ignoring_case(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// Follows the words of one statement to tell whether a ';' ends it: only the body of a trigger
// (from BEGIN to its matching END) holds ';' that do not.
class TriggerTracker {
 public:
  void word(std::string_view w) {
    if (words_seen_ < 3) {
      opening_word(w);
      ++words_seen_;
    } else if (is_trigger_) {
      body_word(w);
    }
  }
  bool splits_at_semicolon() const { return depth_ == 0; }

 private:
  // CREATE, then TRIGGER, or TEMP / TEMPORARY and then TRIGGER.
  void opening_word(std::string_view w) {
    if (words_seen_ == 0) {
      maybe_trigger_ = equals_ignoring_case(w, "CREATE");
    } else if (maybe_trigger_ && equals_ignoring_case(w, "TRIGGER")) {
      is_trigger_ = true;
      // word() adds one after this, giving 3, so the next word goes to body_word whether or not
      // TEMP came before TRIGGER.
      words_seen_ = 2;  // the header is complete
    } else if (!(words_seen_ == 1 && maybe_trigger_ &&
                 (equals_ignoring_case(w, "TEMP") || equals_ignoring_case(w, "TEMPORARY")))) {
      maybe_trigger_ = false;
    }
  }
  void body_word(std::string_view w) {
    if (depth_ == 0) {
      // Words between the header and BEGIN, such as the trigger's name, leave the depth at 0.
      if (equals_ignoring_case(w, "BEGIN")) depth_ = 1;
    } else if (equals_ignoring_case(w, "CASE")) {
      // CASE also closes with END, so it has to be counted. BEGIN, CASE, END, END gives depths 1,
      // 2, 1, 0, and only then does a ';' split again.
      ++depth_;
    } else if (equals_ignoring_case(w, "END")) {
      --depth_;
    }
  }

  int words_seen_ = 0;
  bool maybe_trigger_ = false;
  bool is_trigger_ = false;
  int depth_ = 0;
};

// Adds the piece, trimmed, unless it holds nothing but white space and comments.
void add_statement(std::string_view piece, bool has_content, std::vector<std::string>& out) {
  if (has_content) out.emplace_back(trim_white_space(piece));
}

}  // namespace

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// pos has to be inside text. The returned end is always beyond pos, which keeps the caller's loop
// moving.
SqlSpan sql_span_at(std::string_view text, size_t pos) {
  char c = text[pos];
  char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
  if (c == '\'') return quoted_span(text, pos, '\'', SqlQuoteKind::STRING);
  if (c == '"') return quoted_span(text, pos, '"', SqlQuoteKind::IDENTIFIER);
  if (c == '-' && next == '-') {
    size_t line_end = text.find('\n', pos + 2);
    return {SqlQuoteKind::LINE_COMMENT,
            line_end == std::string_view::npos ? text.size() : line_end + 1, true};
  }
  if (c == '/' && next == '*') {
    size_t close = text.find("*/", pos + 2);
    if (close == std::string_view::npos) return {SqlQuoteKind::BLOCK_COMMENT, text.size(), false};
    return {SqlQuoteKind::BLOCK_COMMENT, close + 2, true};
  }
  // A dollar sign right after a word byte belongs to that word, as in a$b$, and opens no body.
  if (c == '$' && !(pos > 0 && is_word_byte(text[pos - 1]))) {
    size_t length = dollar_delimiter_length(text, pos);
    if (length > 0) {
      // The closing delimiter has to match the opening one byte for byte, so $$ inside a $tag$
      // body does not end it.
      size_t close = text.find(text.substr(pos, length), pos + length);
      if (close == std::string_view::npos) return {SqlQuoteKind::DOLLAR_BODY, text.size(), false};
      return {SqlQuoteKind::DOLLAR_BODY, close + length, true};
    }
  }
  return {SqlQuoteKind::NONE, pos + 1, true};
}

std::vector<std::string> split_statements(std::string_view text) {
  std::vector<std::string> statements;
  size_t start = 0;
  bool has_content = false;  // the current piece holds more than white space and comments
  TriggerTracker trigger;
  size_t pos = 0;
  while (pos < text.size()) {
    SqlSpan span = sql_span_at(text, pos);
    char c = text[pos];
    if (span.kind == SqlQuoteKind::LINE_COMMENT || span.kind == SqlQuoteKind::BLOCK_COMMENT) {
      // A comment stays in the piece's text but does not count as content, so a piece made only of
      // comments is dropped.
      pos = span.end;
      continue;
    }
    if (span.kind != SqlQuoteKind::NONE) {
      has_content = true;
      // An unclosed quote ends at the end of the text, so all that follows it stays in the last
      // statement.
      pos = span.end;
      continue;
    }
    if (c == ';' && trigger.splits_at_semicolon()) {
      // The piece keeps its ';'. For "SELECT 1;;SELECT 2" the second ';' forms a piece without
      // content, which leaves "SELECT 1;" and "SELECT 2".
      add_statement(text.substr(start, pos + 1 - start), has_content, statements);
      start = pos + 1;
      has_content = false;
      trigger = TriggerTracker();
      ++pos;
      continue;
    }
    if (!is_white_space(c) && c != ';') has_content = true;
    if (is_letter(c) || c == '_') {
      // The word is taken whole, so that the end of a name like weekend is not read as END.
      size_t word_end = pos;
      while (word_end < text.size() && is_word_byte(text[word_end])) ++word_end;
      trigger.word(text.substr(pos, word_end - pos));
      pos = word_end;
      continue;
    }
    ++pos;
  }
  // The last statement needs no ';', and an unfinished trigger body also ends up here in one
  // piece.
  add_statement(text.substr(start), has_content, statements);
  return statements;
}

}  // namespace conctest
