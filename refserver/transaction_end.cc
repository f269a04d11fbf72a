/*
 * Tells from a statement's text alone whether it ends a transaction. WordScanner yields lower-case
 * words and single punctuation characters, and transaction_end_of() accepts a statement only when
 * nothing is left after the keyword, an optional `transaction` with its name, and one semicolon.
 * asks_for_rollback() looks at the first word alone, so it is also true for a rollback to a
 * savepoint.
 */
#include "refserver/transaction_end.h"

#include <cctype>
#include <string>

namespace refserver {
namespace {

// Walks a statement word by word, skipping white space and comments.
class WordScanner {
 public:
  explicit WordScanner(std::string_view text) : text_(text) {}

  // Returns the next word in lower case, a one-character punctuation token, or "" at the end.
  std::string next() {
    skip_space_and_comments();
    if (at_ >= text_.size()) return "";
    std::string word;
    while (at_ < text_.size() && is_word_char(text_[at_])) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_++])));
    }
    // Taking one character here guarantees progress, so repeated calls reach the end of any text.
    if (word.empty()) word = text_[at_++];
    return word;
  }

 private:
  static bool is_word_char(char c) {
    // Bytes from 0x80 up count as word characters, which keeps a UTF-8 name in one piece.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  void skip_space_and_comments() {
    for (;;) {
      while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
      // at_ never passes the end of the text, and substr() at exactly the end gives an empty view,
      // so this needs no bounds check.
      if (text_.substr(at_, 2) == "--") {
        const std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (text_.substr(at_, 2) == "/*") {
        const std::size_t end = text_.find("*/", at_ + 2);
        // A comment that is never closed swallows the rest of the text.
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

TransactionEnd transaction_end_of(std::string_view sql) {
  WordScanner words(sql);
  std::string word = words.next();
  TransactionEnd end = TransactionEnd::NONE;
  if (word == "commit" || word == "end") {
    end = TransactionEnd::COMMIT;
  } else if (word == "rollback" || word == "abort") {
    end = TransactionEnd::ROLLBACK;
  } else {
    return TransactionEnd::NONE;
  }
  word = words.next();
  if (word == "transaction") {
    word = words.next();
    // `transaction NAME`, where NAME is not the `to` of a rollback to a savepoint
    if (!word.empty() && word != ";" && word != "to" &&
        (std::isalnum(static_cast<unsigned char>(word[0])) || word[0] == '_')) {
      word = words.next();
    }
  }
  if (word == ";") word = words.next();
  // For `rollback to sp` the word `to` is left over, and for `commit; select 1` the word `select`,
  // so both give NONE; `END TRANSACTION;` leaves nothing and gives COMMIT.
  return word.empty() ? end : TransactionEnd::NONE;
}

bool asks_for_rollback(std::string_view sql) {
  const std::string word = WordScanner(sql).next();
  return word == "rollback" || word == "abort";
}

}  // namespace refserver
