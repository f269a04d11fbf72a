#pragma once
// WordScanner: the words of a statement in lower case, white space and SQL comments skipped, for
// the few places that recognise a statement by its first words without parsing it.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace refserver {

// Walks a statement word by word, skipping white space and comments. text must outlive it.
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
    if (word.empty()) word = text_[at_++];
    return word;
  }

 private:
  static bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  void skip_space_and_comments() {
    for (;;) {
      while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
      if (text_.substr(at_, 2) == "--") {
        const std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (text_.substr(at_, 2) == "/*") {
        const std::size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace refserver
