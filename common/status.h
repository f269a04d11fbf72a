#pragma once
// The one error type of our code: an operation either succeeds or fails with one line of text
// saying what failed ("cannot read cases/a.case: No such file or directory"). Programs print that
// line after their name on standard error; libraries never print it themselves.

#include <string>
#include <utility>

namespace common {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // A failure with message, which must not be empty: the line a program prints.
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return message_.empty(); }

  // The failure's line; empty on success.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)) {
    if (message_.empty()) message_ = "unknown error";
  }

  std::string message_;
};

}  // namespace common
