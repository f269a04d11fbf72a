/*
 * Reads tables back over one socket and turns the text replies into integers that fill an
 * ObservedRows. read_back first runs read_rows over the id ranges, then asks for the account and
 * counter tables whole. Each statement goes through query, which hands the reply's text to
 * parse_integer_rows; read_range splits one id range into several such statements. The first
 * failure ends the read, and what was stored before it stays in observed.
 */
#include "crash/read_back.h"

#include <charconv>

#include "client/poll_transport.h"
#include "client/session_transport.h"

namespace crash {

namespace {

// How long a verify query may take: a server that has recovered answers within milliseconds.
constexpr int64_t QUERY_LIMIT_MS = 10'000;

common::Status query(int fd, const std::string& sql, size_t columns,
                     std::vector<std::vector<int64_t>>& rows) {
  dbclient::Exchange answer =
      dbclient::exchange(dbclient::PollTransport::instance(), fd, sql, QUERY_LIMIT_MS);
  if (!answer.status.ok()) {
    bool closed = answer.reply.outcome == dbclient::ReceiveOutcome::CLOSED;
    return common::Status::of_kind(
        answer.status.kind(),
        sql + ": " + (closed ? "the server closed the connection" : answer.status.message()));
  }
  // parse_integer_rows appends, so rows left by an earlier call would otherwise mix with this
  // reply's.
  rows.clear();
  common::Status parsed = parse_integer_rows(answer.reply.text, columns, rows);
  if (!parsed.ok()) return common::Status::failure(sql + ": " + parsed.message());
  return common::Status();
}

// Reads the rows of table with ids in (low, high] window by window.
common::Status read_range(int fd, const std::string& columns_sql, size_t columns,
                          const std::string& table, int64_t low, int64_t high,
                          std::vector<std::vector<int64_t>>& all) {
  for (int64_t from = low; from < high; from += READ_WINDOW) {
    // Both bounds in the statement are exclusive, hence the + 1. With low 1000 and high 1200 the
    // windows are id > 1000 and id < 1151, then id > 1150 and id < 1201, so no id is asked for
    // twice or skipped. When low equals high nothing is sent.
    int64_t to = std::min(high, from + READ_WINDOW) + 1;
    std::vector<std::vector<int64_t>> rows;
    common::Status read = query(fd,
                                "select " + columns_sql + " from " + table + " where id > " +
                                    std::to_string(from) + " and id < " + std::to_string(to),
                                columns, rows);
    if (!read.ok()) return read;
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return common::Status();
}

}  // namespace

common::Status parse_integer_rows(const std::string& reply, size_t columns,
                                  std::vector<std::vector<int64_t>>& rows) {
  std::string text = reply;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  auto first_line = text.substr(0, text.find('\n'));
  // A reply with no text, not even a header, is refused too, so it cannot pass for an empty table.
  if (text.empty() || first_line.rfind("ERROR", 0) == 0 || first_line.rfind("ABORTED", 0) == 0 ||
      first_line == "OK") {
    return common::Status::failure("refused: " + first_line);
  }
  size_t at = text.find('\n');
  // at is the newline before the next line. A final newline ends the loop instead of yielding an
  // empty row, and a header alone yields no rows.
  while (at != std::string::npos && at + 1 < text.size()) {
    size_t end = text.find('\n', at + 1);
    std::string line =
        text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    at = end;
    // Tested before the fields are split, as this line would otherwise be reported as not an
    // integer.
    if (line.rfind("(result cut", 0) == 0) return common::Status::failure("the result was cut");
    std::vector<int64_t> row;
    size_t start = 0;
    for (;;) {
      size_t bar = line.find('|', start);
      std::string field =
          line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      int64_t value = 0;
      auto [end_ptr, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      // from_chars stops at the first character it cannot use and still reports success, so 12x
      // would pass as 12 without the end check.
      if (error != std::errc() || end_ptr != field.data() + field.size() || field.empty()) {
        return common::Status::failure("not an integer: '" + field + "'");
      }
      row.push_back(value);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (row.size() != columns) {
      return common::Status::failure("a row of " + std::to_string(row.size()) + " fields where " +
                                     std::to_string(columns) + " were asked for");
    }
    rows.push_back(std::move(row));
  }
  return common::Status();
}

common::Status read_rows(int fd, const std::vector<IdCounters>& ranges, bool transfers,
                         ObservedRows& observed) {
  std::vector<std::vector<int64_t>> rows;
  for (const IdCounters& range : ranges) {
    rows.clear();
    common::Status read =
        read_range(fd, "id", 1, "conctest_log", range.base, range.base + range.log, rows);
    // Stored before the status is looked at, so the windows read ahead of a failed one still reach
    // observed.
    for (const auto& row : rows) observed.log_ids.insert(row[0]);
    if (read.ok()) {
      rows.clear();
      read = read_range(fd, "id, grp", 2, "conctest_group", range.base,
                        range.base + range.group_row, rows);
      for (const auto& row : rows) observed.group_rows[row[0]] = row[1];
    }
    if (read.ok() && transfers) {
      rows.clear();
      read = read_range(fd, "id", 1, "conctest_transfer", range.base, range.base + range.transfer,
                        rows);
      for (const auto& row : rows) observed.transfer_ids.insert(row[0]);
    }
    if (!read.ok()) return read;
  }
  return common::Status();
}

common::Status read_back(int fd, const std::vector<IdCounters>& ranges, ObservedRows& observed) {
  common::Status ranged = read_rows(fd, ranges, true, observed);
  if (!ranged.ok()) return ranged;
  std::vector<std::vector<int64_t>> rows;
  // Not split into windows: the whole table has to fit one reply, and a cut one fails the read.
  common::Status read = query(fd, "select id, balance from conctest_account", 2, rows);
  if (!read.ok()) return read;
  for (const auto& row : rows) observed.balances[static_cast<int>(row[0])] = row[1];
  rows.clear();
  read = query(fd, "select client, value from conctest_counter", 2, rows);
  if (!read.ok()) return read;
  for (const auto& row : rows) observed.counters[static_cast<int>(row[0])] = row[1];
  return common::Status();
}

}  // namespace crash
