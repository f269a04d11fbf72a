/*
 * Cuts a byte stream into statements at its NUL bytes. feed() repeats feed_to_nul(), which
 * completes at most one statement per call and moves it from partial_ to ready_, where next()
 * takes it.
 */
#include "serverio/statement_reader.h"

#include <cstring>
#include <utility>

namespace serverio {

StatementReader::StatementReader(std::size_t max_statement_bytes)
    : max_statement_bytes_(max_statement_bytes) {}

void StatementReader::feed(std::string_view bytes) {
  while (!bytes.empty()) bytes.remove_prefix(feed_to_nul(bytes));
}

std::size_t StatementReader::feed_to_nul(std::string_view bytes) {
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  const std::size_t chunk =
      nul == nullptr ? bytes.size() : static_cast<const char*>(nul) - bytes.data();
  if (!dropping_) {
    // partial_ never exceeds the maximum, so the subtraction cannot wrap, while adding the sizes
    // could. With a maximum of 10 and 8 bytes held, a chunk of 2 fits and one of 3 starts
    // dropping.
    if (chunk > max_statement_bytes_ - partial_.size()) {
      dropping_ = true;
      // The swap releases the memory, which clear() may keep.
      std::string().swap(partial_);
    } else {
      partial_.append(bytes.substr(0, chunk));
    }
  }
  if (nul == nullptr) return chunk;
  FramedStatement statement;
  statement.oversized = dropping_;
  statement.text = std::move(partial_);
  // A moved-from string has unspecified content, so it is emptied before the next statement.
  partial_.clear();
  ready_.push_back(std::move(statement));
  dropping_ = false;
  // The extra one is the NUL, consumed but not part of the text.
  return chunk + 1;
}

std::optional<FramedStatement> StatementReader::next() {
  if (ready_.empty()) return std::nullopt;
  FramedStatement statement = std::move(ready_.front());
  ready_.pop_front();
  return statement;
}

bool StatementReader::has_partial() const { return dropping_ || !partial_.empty(); }

}  // namespace serverio
