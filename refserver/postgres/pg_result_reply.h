// Turns the results libpq hands out for one PostgreSQL statement into the reply of the statement
// protocol (see reply_format.h), row by row, so that a large result is never held whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "refserver/loop/reply_format.h"

struct pg_result;

namespace refserver {

class PgResultReply {
 public:
  // Takes in one result of the statement, in the order libpq returns them: any number of
  // single-row results, then the final one (rows, command done, empty query or error). The
  // caller keeps ownership of `result`.
  void add(const pg_result* result);

  // Sets the reply to ERROR with `message` (when no error was added before), for failures
  // that come from the connection or the client rather than from a result.
  void fail(std::string_view message);

  // Makes `reply` (a whole reply text, LF-ended) the statement's reply, whatever was added.
  void fail_with_reply(std::string_view reply) { whole_reply_ = std::string(reply); }

  // Returns the reply: the first error when there was one, otherwise the rows (a header and the
  // rows, cut as ResultReply cuts) or OK_REPLY. Call once, after the last add.
  std::string finish();

 private:
  void add_rows(const pg_result* result);

  ResultReply rows_;
  bool has_columns_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> whole_reply_;
};

// Returns a libpq message as one line: each line break with the white space around it becomes
// one space, and white space at the ends is dropped.
std::string one_line(std::string_view message);

}  // namespace refserver
