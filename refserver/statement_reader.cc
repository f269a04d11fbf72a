/*
 * Cuts incoming bytes into NUL-ended statements however they are split across calls: feed gathers
 * text in partial_ and queues each finished statement, and next hands them out in order of
 * arrival.
 */
#include "refserver/statement_reader.h"

#include <cstring>
#include <utility>

namespace refserver {

StatementReader::StatementReader(std::size_t max_statement_bytes)
    : max_statement_bytes_(max_statement_bytes) {}

void StatementReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
    const std::size_t chunk =
        nul == nullptr ? bytes.size() : static_cast<const char*>(nul) - bytes.data();
    if (!dropping_) {
      // With a limit of 5, five bytes pass and a sixth discards the text. Bytes are then skipped
      // up to the NUL, where an empty statement marked oversized is queued.
      if (partial_.size() + chunk > max_statement_bytes_) {
        dropping_ = true;
        std::string().swap(partial_);
      } else {
        partial_.append(bytes.substr(0, chunk));
      }
    }
    if (nul == nullptr) return;
    FramedStatement statement;
    statement.oversized = dropping_;
    statement.text = std::move(partial_);
    partial_.clear();
    ready_.push_back(std::move(statement));
    dropping_ = false;
    bytes.remove_prefix(chunk + 1);
  }
}

std::optional<FramedStatement> StatementReader::next() {
  if (ready_.empty()) return std::nullopt;
  FramedStatement statement = std::move(ready_.front());
  ready_.pop_front();
  return statement;
}

bool StatementReader::has_partial() const { return dropping_ || !partial_.empty(); }

}  // namespace refserver
