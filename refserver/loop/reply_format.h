// Reply texts of the reference server: every reply is readable, LF-ended text of at most
// MAX_REPLY_BYTES bytes and never holds a NUL byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refserver {

// The client reads one reply into 8,192 bytes and treats it as NUL-terminated text, so a reply
// may use at most one byte less.
constexpr std::size_t MAX_REPLY_BYTES = 8191;

// Separates the columns of a header line and of a row line.
constexpr char COLUMN_SEPARATOR = '|';

// The reply to a statement that produces no rows.
constexpr std::string_view OK_REPLY = "OK\n";

// The error message for a text that holds more than one statement; no engine runs any of it.
constexpr std::string_view SEVERAL_STATEMENTS_MESSAGE =
    "more than one statement in one request; nothing was run";

// The replies in a transaction that a failed statement aborted, on both engines (see
// SqliteSession::execute and PgSession::start).
constexpr std::string_view ABORTED_TRANSACTION_IGNORED =
    "ERROR: current transaction is aborted; statements are ignored until it ends\n";
constexpr std::string_view ABORTED_TRANSACTION_COMMIT =
    "ERROR: the transaction was aborted and has been rolled back; nothing was committed\n";

// How an SQL NULL appears in a row.
constexpr std::string_view NULL_TEXT = "NULL";

// Returns `raw` as one printable, valid UTF-8 field: backslash, the column separator, LF, CR,
// TAB and NUL become \\, \|, \n, \r, \t and \0; other control bytes and every byte that is not
// part of a valid UTF-8 sequence become \xNN (two lower-case hex digits).
std::string escape_field(std::string_view raw);

// Returns a blob as an SQL hex literal, X'0A1B' (upper-case digits).
std::string format_blob(std::string_view bytes);

// Returns "ERROR: <message>\n", the message escaped as a field and shortened (ending in "...")
// so that the whole reply fits in MAX_REPLY_BYTES.
std::string format_error(std::string_view message);

// Returns "ABORTED: <explanation>\n", shortened like format_error: the reply to a statement
// whose failure rolled the connection's transaction back.
std::string format_aborted(std::string_view explanation);

// Builds the reply of a statement that returns rows: a header line, then one line per row.
// Rows are kept whole; once a row does not fit, it and every later row are left out, and
// finish() ends the reply with the marker line "(result cut: N of M rows shown)", dropping
// more rows from the end where the marker needs their room. A header line that does not fit
// beside the marker is cut between two of its characters (never inside an escape or a UTF-8
// sequence) and ends in "...", so that every cut reply shows its header.
class ResultReply {
 public:
  // Each line is escaped fields joined by COLUMN_SEPARATOR, without its LF. The header comes
  // first, then the rows in order.
  void set_header(const std::string& header_line);
  void add_row(const std::string& row_line);

  // The same, built from an engine's result: `name_of(i)` gives the name of column i (escaped
  // here), `field_of(i)` the field of column i already escaped. A row that cannot be shown is
  // only counted: once the reply is cut, or once the row has outgrown a reply, its remaining
  // fields are not formatted.
  template <typename NameOf>
  void set_header_of(int columns, NameOf name_of) {
    std::string header;
    for (int i = 0; i < columns; ++i) {
      if (i > 0) header += COLUMN_SEPARATOR;
      header += escape_field(name_of(i));
    }
    set_header(header);
  }
  template <typename FieldOf>
  void add_row_of(int columns, FieldOf field_of) {
    std::string row;
    for (int i = 0; i < columns && !cut_ && row.size() <= MAX_REPLY_BYTES; ++i) {
      if (i > 0) row += COLUMN_SEPARATOR;
      row += field_of(i);
    }
    add_row(row);
  }

  // Returns the reply text; call once, after the last add_row.
  std::string finish();

 private:
  bool append_line(const std::string& line);

  std::string text_;
  std::vector<std::size_t> line_starts_;    // offset of each kept line in text_ (the header first)
  std::optional<std::string> long_header_;  // a header line too long to be kept in text_
  bool cut_ = false;
  std::size_t rows_total_ = 0;
  std::size_t rows_shown_ = 0;
};

}  // namespace refserver
