#include "refserver/postgres/pg_statement_scan.h"

#include <cctype>
#include <string>

namespace refserver {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_ident_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_ident_char(char c) {
  return is_ident_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Walks one text token by token, tracking where statements end.
class Scanner {
 public:
  explicit Scanner(std::string_view sql) : sql_(sql) {}

  bool several() {
    bool statement_ended = false;  // a `;` ended a statement and nothing has followed yet
    bool in_statement = false;     // a token of the current statement has been seen
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      if (is_space(c)) {
        ++pos_;
        continue;
      }
      if (c == '-' && next_is('-')) {
        skip_line_comment();
        continue;
      }
      if (c == '/' && next_is('*')) {
        skip_block_comment();
        continue;
      }
      if (c == ';' && begin_depth_ == 0 && paren_depth_ == 0) {
        // An empty statement (`;` first, or `;;`) is no statement: PostgreSQL drops it.
        statement_ended = statement_ended || in_statement;
        in_statement = false;
        words_seen_ = 0;
        routine_ = false;
        ++pos_;
        continue;
      }
      if (statement_ended) return true;  // a token of a second statement
      in_statement = true;
      token(c);
    }
    return false;
  }

 private:
  bool next_is(char c) const { return pos_ + 1 < sql_.size() && sql_[pos_ + 1] == c; }

  void token(char c) {
    if (c == '\'') {
      skip_quoted('\'', false);
    } else if (c == '"') {
      skip_quoted('"', false);
    } else if (c == '$' && try_dollar_quote()) {
      // the body is skipped
    } else if (is_ident_start(c)) {
      const bool escape_string = (c == 'e' || c == 'E') && next_is('\'');
      if (escape_string) {
        ++pos_;
        skip_quoted('\'', true);
        return;
      }
      const std::size_t start = pos_;
      while (pos_ < sql_.size() && is_ident_char(sql_[pos_])) ++pos_;
      word(lower(sql_.substr(start, pos_ - start)));
    } else {
      // Parentheses nest the `;` between the actions of a rule (`do also (insert ...; insert
      // ...)`), which do not end it; an operator, a digit or other punctuation ends nothing.
      if (c == '(') ++paren_depth_;
      if (c == ')' && paren_depth_ > 0) --paren_depth_;
      ++pos_;
    }
  }

  // Follows the words that open and close the body of a routine defined in SQL, whose `;` do
  // not end the CREATE statement.
  void word(const std::string& w) {
    ++words_seen_;
    if (words_seen_ == 1) {
      creating_ = w == "create";
      return;
    }
    if (creating_ && words_seen_ <= 4 && (w == "function" || w == "procedure")) routine_ = true;
    if (!routine_) return;
    if (w == "begin") {
      ++begin_depth_;
    } else if (w == "case" && begin_depth_ > 0) {
      ++begin_depth_;
    } else if (w == "end" && begin_depth_ > 0) {
      --begin_depth_;
    }
  }

  // Skips a string or identifier opened by the quote at pos_; a doubled quote stands for one.
  void skip_quoted(char quote, bool backslash_escapes) {
    ++pos_;
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      if (backslash_escapes && c == '\\') {
        pos_ += 2;
        continue;
      }
      ++pos_;
      if (c == quote) {
        if (pos_ < sql_.size() && sql_[pos_] == quote) {
          ++pos_;
          continue;
        }
        return;
      }
    }
  }

  // At a `$`: skips a dollar-quoted body when one starts here and returns true; otherwise
  // (a parameter such as $1, a lone $) consumes the `$` and returns false.
  bool try_dollar_quote() {
    std::size_t end = pos_ + 1;
    if (end < sql_.size() && is_ident_start(sql_[end])) {
      while (end < sql_.size() && is_ident_char(sql_[end]) && sql_[end] != '$') ++end;
    }
    if (end >= sql_.size() || sql_[end] != '$') {
      ++pos_;
      return false;
    }
    const std::string_view tag = sql_.substr(pos_, end - pos_ + 1);
    const std::size_t close = sql_.find(tag, end + 1);
    pos_ = close == std::string_view::npos ? sql_.size() : close + tag.size();
    return true;
  }

  void skip_line_comment() {
    const std::size_t end = sql_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
  }

  void skip_block_comment() {
    int depth = 0;
    while (pos_ < sql_.size()) {
      if (sql_[pos_] == '/' && next_is('*')) {
        ++depth;
        pos_ += 2;
      } else if (sql_[pos_] == '*' && next_is('/')) {
        pos_ += 2;
        if (--depth == 0) return;
      } else {
        ++pos_;
      }
    }
  }

  std::string_view sql_;
  std::size_t pos_ = 0;
  int words_seen_ = 0;  // words of the current statement so far
  bool creating_ = false;
  bool routine_ = false;
  int begin_depth_ = 0;
  int paren_depth_ = 0;  // parentheses open; a `)` without its `(` closes none
};

}  // namespace

bool has_several_pg_statements(std::string_view sql) { return Scanner(sql).several(); }

}  // namespace refserver
