#pragma once
// The one error type of our code: an operation either succeeds or fails with one line of text
// saying what failed ("cannot read cases/a.case: No such file or directory"), a kind that says how
// it failed (timed out, interrupted, closed by the peer, bad input, refused, or plainly failed)
// and, when the system refused, its error number. Programs print the line after their name on
// standard error; libraries never print it themselves. Callers decide by kind, never by the text.

#include <string>
#include <utility>

namespace common {

// How an operation ended. A caller that handles some ends on its own asks for them by kind.
enum class StatusKind {
  OK,              // success
  FAILED,          // failed for any other reason (a system call refused, a file was missing)
  TIMED_OUT,       // a limit on the time to wait passed first
  INTERRUPTED,     // a stop request (a signal) ended the wait
  CLOSED_BY_PEER,  // the other end of a connection closed it or reset it
  BAD_INPUT,       // what the caller gave cannot be used (a malformed value, a path too long)
  REFUSED,         // the server answered, with an error reply: the connection still serves
};

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // A failure of kind FAILED with message, which must not be empty: the line a program prints.
  // error_number: the system's error number behind it, 0 when there is none.
  static Status failure(std::string message, int error_number = 0) {
    return Status(StatusKind::FAILED, std::move(message), error_number);
  }
  static Status timed_out(std::string message) {
    return Status(StatusKind::TIMED_OUT, std::move(message), 0);
  }
  static Status interrupted(std::string message, int error_number = 0) {
    return Status(StatusKind::INTERRUPTED, std::move(message), error_number);
  }
  static Status closed_by_peer(std::string message, int error_number = 0) {
    return Status(StatusKind::CLOSED_BY_PEER, std::move(message), error_number);
  }
  static Status bad_input(std::string message, int error_number = 0) {
    return Status(StatusKind::BAD_INPUT, std::move(message), error_number);
  }
  static Status refused(std::string message) {
    return Status(StatusKind::REFUSED, std::move(message), 0);
  }
  // A failure of kind, which must not be OK (OK is taken as FAILED).
  static Status of_kind(StatusKind kind, std::string message, int error_number = 0) {
    return Status(kind == StatusKind::OK ? StatusKind::FAILED : kind, std::move(message),
                  error_number);
  }

  bool ok() const { return kind_ == StatusKind::OK; }
  StatusKind kind() const { return kind_; }
  bool is_failed() const { return kind_ == StatusKind::FAILED; }
  bool is_timed_out() const { return kind_ == StatusKind::TIMED_OUT; }
  bool is_interrupted() const { return kind_ == StatusKind::INTERRUPTED; }
  bool is_closed_by_peer() const { return kind_ == StatusKind::CLOSED_BY_PEER; }
  bool is_bad_input() const { return kind_ == StatusKind::BAD_INPUT; }
  bool is_refused() const { return kind_ == StatusKind::REFUSED; }

  // The failure's line; empty on success.
  const std::string& message() const { return message_; }

  // The system's error number behind the failure (errno); 0 on success and when there is none.
  int error_number() const { return error_number_; }

 private:
  Status(StatusKind kind, std::string message, int error_number)
      : kind_(kind), message_(std::move(message)), error_number_(error_number) {
    if (message_.empty()) message_ = "unknown error";
  }

  StatusKind kind_ = StatusKind::OK;
  std::string message_;
  int error_number_ = 0;
};

// The kind's name in lower case ("timed out"), for tests and diagnostics.
inline const char* kind_name(StatusKind kind) {
  switch (kind) {
    case StatusKind::OK:
      return "ok";
    case StatusKind::FAILED:
      return "failed";
    case StatusKind::TIMED_OUT:
      return "timed out";
    case StatusKind::INTERRUPTED:
      return "interrupted";
    case StatusKind::CLOSED_BY_PEER:
      return "closed by the peer";
    case StatusKind::BAD_INPUT:
      return "bad input";
    case StatusKind::REFUSED:
      return "refused";
  }
  return "failed";
}

}  // namespace common
