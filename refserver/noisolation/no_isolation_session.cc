#include "refserver/noisolation/no_isolation_session.h"

#include <array>
#include <cctype>

#include "refserver/reply_format.h"

namespace refserver {
namespace {

// Reads the words of a statement in lower case, skipping white space and SQL comments.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}

  // The next word of letters, digits and `_`; "" at the end or at anything else.
  std::string next() {
    skip_space_and_comments();
    std::string word;
    while (at_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_++])));
    }
    return word;
  }

 private:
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

}  // namespace

bool is_transaction_control(std::string_view sql) {
  static constexpr std::array<std::string_view, 7> ALONE = {
      "begin", "commit", "end", "rollback", "abort", "savepoint", "release"};
  Words words(sql);
  const std::string first = words.next();
  for (std::string_view word : ALONE) {
    if (first == word) return true;
  }
  return (first == "start" || first == "set") && words.next() == "transaction";
}

std::unique_ptr<NoIsolationSession> NoIsolationSession::open(const std::string& path,
                                                             std::string& error) {
  std::unique_ptr<SqlSession> session = SqlSession::open(path, error);
  if (!session) return nullptr;
  return std::unique_ptr<NoIsolationSession>(new NoIsolationSession(std::move(session)));
}

std::string NoIsolationSession::execute(std::string_view sql) {
  if (is_transaction_control(sql)) return std::string(OK_REPLY);
  return session_->execute(sql);
}

}  // namespace refserver
