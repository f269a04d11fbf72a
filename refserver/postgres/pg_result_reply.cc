#include "refserver/postgres/pg_result_reply.h"

#include <libpq-fe.h>

#include <cstring>

namespace refserver {
namespace {

// PostgreSQL's type number of bytea, whose text form (\x0a1b) is shown as a blob literal.
constexpr Oid BYTEA_TYPE = 17;

// PostgreSQL's own refusal of a text with several statements in the extended protocol, which
// the scan before sending should have caught already; answered like that scan.
constexpr std::string_view SYNTAX_ERROR_STATE = "42601";
constexpr std::string_view SEVERAL_COMMANDS_REFUSAL =
    "cannot insert multiple commands into a prepared statement";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Shows a bytea value, which PostgreSQL sends as \x and hex digits, as X'0A1B'; any other form
// is shown as text.
std::string bytea_field(std::string_view text) {
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) {
    return escape_field(text);
  }
  std::string bytes;
  for (std::size_t i = 2; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return escape_field(text);
    bytes += static_cast<char>(high * 16 + low);
  }
  return format_blob(bytes);
}

std::string field(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::string(NULL_TEXT);
  const std::string_view text(PQgetvalue(result, row, column),
                              static_cast<std::size_t>(PQgetlength(result, row, column)));
  if (PQftype(result, column) == BYTEA_TYPE) return bytea_field(text);
  return escape_field(text);
}

std::string error_message(const PGresult* result) {
  const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  if (primary == nullptr) return one_line(PQresultErrorMessage(result));
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  if (state != nullptr && state == SYNTAX_ERROR_STATE && primary == SEVERAL_COMMANDS_REFUSAL) {
    return std::string(SEVERAL_STATEMENTS_MESSAGE);
  }
  return primary;
}

}  // namespace

std::string one_line(std::string_view message) {
  static constexpr std::string_view BLANK = " \t\r";
  std::string out;
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(BLANK);
    if (first != std::string_view::npos) {
      line = line.substr(first, line.find_last_not_of(BLANK) - first + 1);
      if (!out.empty()) out += ' ';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

void PgResultReply::add(const PGresult* result) {
  switch (PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE:
    case PGRES_TUPLES_OK:
      add_rows(result);
      break;
    case PGRES_FATAL_ERROR:
    case PGRES_NONFATAL_ERROR:
    case PGRES_BAD_RESPONSE:
      if (!error_) error_ = error_message(result);
      break;
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
      fail("COPY from or to the client is not supported by this server");
      break;
    default:  // command done, empty query
      break;
  }
}

void PgResultReply::add_rows(const PGresult* result) {
  const int columns = PQnfields(result);
  if (columns == 0) return;  // a query without columns answers OK, as on SQLite
  if (!has_columns_) {
    rows_.set_header_of(columns, [result](int i) { return std::string_view(PQfname(result, i)); });
    has_columns_ = true;
  }
  const int count = PQntuples(result);
  for (int r = 0; r < count; ++r) {
    rows_.add_row_of(columns, [result, r](int i) { return field(result, r, i); });
  }
}

void PgResultReply::fail(std::string_view message) {
  if (!error_) error_ = std::string(message);
}

std::string PgResultReply::finish() {
  if (whole_reply_) return std::move(*whole_reply_);
  if (error_) return format_error(*error_);
  if (has_columns_) return rows_.finish();
  return std::string(OK_REPLY);
}

}  // namespace refserver
