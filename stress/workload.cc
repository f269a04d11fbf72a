/*
 * Builds the SQL of the two workloads and turns the reply to a read back into numbers. The two
 * directions depend on each other: write_statement puts a comma before each appended value, and
 * parse_read_reply expects that comma. The functions keep no state, and numbers are put into the
 * SQL as plain text.
 */
#include "stress/workload.h"

#include <optional>

namespace stress {

namespace {

// Parses text[begin, end) as a decimal with an optional minus; nullopt when it is empty, a lone
// "-" or holds anything but digits.
std::optional<int64_t> whole_number(const std::string& text, size_t begin, size_t end) {
  if (begin >= end) return std::nullopt;
  bool negative = text[begin] == '-';
  if (negative) ++begin;
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop cannot overflow;
  // longer numbers are refused.
  if (begin >= end || end - begin > 18) return std::nullopt;
  int64_t n = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

}  // namespace

const char* table_name(Workload workload) {
  return workload == Workload::APPEND ? "conctest_lists" : "conctest_registers";
}

std::vector<std::string> setup_statements(Workload workload) {
  const std::string table = table_name(workload);
  const char* value_type = workload == Workload::APPEND ? "text" : "int";
  return {"drop table if exists " + table,
          "create table " + table + " (k int primary key, v " + value_type + ")"};
}

std::string teardown_statement(Workload workload) {
  return std::string("drop table ") + table_name(workload);
}

std::string insert_key_statement(Workload workload, int64_t key) {
  // The list starts as '' because in SQL appending to NULL gives NULL again.
  return std::string("insert into ") + table_name(workload) + " values (" + std::to_string(key) +
         (workload == Workload::APPEND ? ", '')" : ", NULL)");
}

std::string read_statement(Workload workload, int64_t key) {
  return std::string("select v from ") + table_name(workload) + " where k = " + std::to_string(key);
}

std::string write_statement(Workload workload, int64_t key, int64_t value) {
  if (workload == Workload::APPEND) {
    // The database does the appending: '' becomes ',17', then ',17,18'.
    return "update conctest_lists set v = v || ',' || '" + std::to_string(value) +
           "' where k = " + std::to_string(key);
  }
  return "update conctest_registers set v = " + std::to_string(value) +
         " where k = " + std::to_string(key);
}

std::string final_read_statement(Workload workload) {
  return std::string("select k, v from ") + table_name(workload) + " order by k";
}

bool parse_read_reply(Workload workload, const std::string& reply, std::vector<int64_t>& values) {
  values.clear();
  size_t header_end = reply.find('\n');
  if (header_end == std::string::npos || reply.compare(0, header_end, "v") != 0) return false;
  size_t row = header_end + 1;
  if (row >= reply.size()) return true;  // no row: the key has no value yet
  size_t row_end = reply.find('\n', row);
  // The row's newline must be the reply's last character, which refuses a second row and a cut-off
  // one.
  if (row_end == std::string::npos || row_end + 1 != reply.size()) return false;  // one row only
  if (workload == Workload::REGISTER) {
    if (reply.compare(row, row_end - row, "NULL") == 0) return true;
    std::optional<int64_t> value = whole_number(reply, row, row_end);
    if (!value) return false;
    values.push_back(*value);
    return true;
  }
  // ",N,M,...": each value after a comma.
  size_t at = row;
  if (at == row_end) return true;
  if (reply[at] != ',') return false;
  // at stands on a comma at each turn. For ",1,5" it goes from 0 to 2 to the row's end, giving 1
  // and 5; a trailing comma leaves an empty number and fails.
  while (at < row_end) {
    size_t next = reply.find(',', at + 1);
    if (next == std::string::npos || next > row_end) next = row_end;
    std::optional<int64_t> value = whole_number(reply, at + 1, next);
    if (!value) return false;
    values.push_back(*value);
    at = next;
  }
  return true;
}

}  // namespace stress
