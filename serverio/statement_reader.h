#pragma once
// Splits the byte stream of one client connection into statements, each ended by one NUL byte.
// Both servers frame their input with it.

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace serverio {

// No bound on the length of a statement.
constexpr std::size_t UNLIMITED_STATEMENT_BYTES = std::numeric_limits<std::size_t>::max();

// One framed statement, or the note that an oversized one was dropped.
struct FramedStatement {
  bool oversized = false;  // the text went past the maximum; `text` is empty
  std::string text;        // the bytes before the NUL, unchanged
};

// Collects bytes as they arrive and hands out complete statements in order. Memory stays
// bounded by the maximum however long a statement is: the bytes of an oversized statement are
// counted, not kept.
class StatementReader {
 public:
  // A statement longer than max_statement_bytes is read to its NUL, dropped and handed out as
  // oversized.
  explicit StatementReader(std::size_t max_statement_bytes = UNLIMITED_STATEMENT_BYTES);

  // Appends received bytes; they may hold any number of statements or a part of one.
  void feed(std::string_view bytes);

  // Appends bytes up to and including the first NUL among them (all of them when there is none)
  // and returns how many it took. Lets a caller act on each statement before it takes the bytes
  // that follow it, or decide not to take them at all.
  std::size_t feed_to_nul(std::string_view bytes);

  // Removes and returns the oldest complete statement, or nothing when none is complete.
  std::optional<FramedStatement> next();

  // True while a complete statement waits to be taken by next().
  bool has_ready() const { return !ready_.empty(); }

  // True while bytes of an unfinished statement are pending (a client that leaves now has
  // disconnected mid-statement).
  bool has_partial() const;

 private:
  std::size_t max_statement_bytes_;
  std::deque<FramedStatement> ready_;  // complete statements, oldest first
  std::string partial_;                // bytes of the unfinished statement
  bool dropping_ = false;              // the unfinished statement is oversized and skipped
};

}  // namespace serverio
