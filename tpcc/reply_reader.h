#pragma once
// How tpcc reads the rows of a query's reply. The reading sits behind one small interface, so a
// server with its own output needs only one more ReplyReader:
//
//   class MyReader : public tpcc::ReplyReader {
//     // Fills rows, or says why not.
//     common::Status read_rows(std::string_view reply, std::vector<Row>& rows) const override;
//   };
//
// A reader sees only replies that are not error replies (those are told apart before, by their
// first bytes: see ReplyRules). Two forms are built in: refserver's (a header line, then one line
// per row, fields joined by '|' with refserver's escapes) and plain (no header, fields joined by a
// given separator, no escapes).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace tpcc {

using Row = std::vector<std::string>;

class ReplyReader {
 public:
  virtual ~ReplyReader() = default;
  // Replaces rows with the rows of reply, each field unescaped. Fails, saying why, when reply is
  // not a complete result (a cut result, say). Must be safe to call from several threads at once.
  virtual common::Status read_rows(std::string_view reply, std::vector<Row>& rows) const = 0;
};

// refserver's format: the first line is the header and is skipped; "\\", "\|", "\n", "\r", "\t",
// "\0" and "\xNN" are unescaped; the marker line "(result cut: ...)" makes the reply incomplete.
std::unique_ptr<ReplyReader> make_refserver_reader();

// One row per non-empty line, fields split at every occurrence of separator (not empty), taken as
// they are. A reply of "OK" alone, or an empty one, has no rows.
std::unique_ptr<ReplyReader> make_plain_reader(const std::string& separator);

// What tells an error reply from any other: it starts with one of the prefixes (by default
// "ERROR" and "ABORTED"); and how long a reply is awaited (--reply-timeout).
struct ReplyRules {
  std::vector<std::string> error_prefixes{"ERROR", "ABORTED"};
  // Far above any statement of a healthy run, so that only a server that stopped answering
  // meets it; -1 waits without limit.
  int64_t reply_timeout_ms = 30000;
  bool is_error(std::string_view reply) const;
};

// The first eight words of reply (split at spaces, the line end dropped): the key under which an
// abort is counted, e.g. "ERROR: deadlock detected", or "ABORTED: transaction rolled back:
// another transaction holds a" (enough words to tell refserver's two lock conflicts apart).
std::string first_words(std::string_view reply);

}  // namespace tpcc
