#pragma once
// Test-only: the little SQL that the design servers understand, read into plain data. It is what
// the anomaly catalogue, conctest-explore and conctest-stress send, on tables of two columns, the
// key (an integer, named `id` or `k`) and the value (an integer, text or NULL, named `value` or
// `v`), and nothing more: transaction control, create and drop table, insert of literal rows, and
// select, update and delete with at most one simple condition.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace designs {

// A row's value: an integer, a text or NULL.
struct Value {
  enum Kind { NUMBER, TEXT, NUL };
  Kind kind = NUMBER;
  int64_t number = 0;
  std::string text;

  static Value of_number(int64_t n) { return Value{NUMBER, n, {}}; }
  static Value of_text(std::string t) { return Value{TEXT, 0, std::move(t)}; }
  // As a reply shows it: the number, the text as is, or NULL.
  std::string shown() const;
  bool operator==(const Value&) const = default;
};

// A where clause: none, `id = N`, `value = N`, `value > N` or `value % M = R` (a condition on
// the value holds only for an integer).
struct Condition {
  enum Kind { ALL, ID_EQUALS, VALUE_EQUALS, VALUE_ABOVE, VALUE_MODULO };
  Kind kind = ALL;
  int64_t number = 0;   // N, or M for VALUE_MODULO
  int64_t residue = 0;  // R for VALUE_MODULO

  bool matches(int64_t id, const Value& value) const;
  bool by_id() const { return kind == ID_EQUALS; }
};

// The new value of an update: a literal, `value + N` (N may be negative; NULL stays NULL, a text
// is left as it is) or `value || 'A' || 'B' ...` (the texts appended; NULL stays NULL, an integer
// is appended to as its digits).
struct NewValue {
  enum Kind { LITERAL, PLUS, CONCATENATE };
  Kind kind = LITERAL;
  Value literal;
  int64_t number = 0;  // PLUS's N
  std::string suffix;  // CONCATENATE's texts, joined

  Value of(const Value& old_value) const;
};

// A column of a select list.
enum class Column { KEY, VALUE };

struct Statement {
  enum Kind {
    EMPTY,         // only white space and ';'
    BEGIN,         // begin ..., start transaction ...
    COMMIT,        // commit, end
    ROLLBACK,      // rollback, abort
    CREATE_TABLE,  // create table NAME (...)
    DROP_TABLE,    // drop table [if exists] NAME
    INSERT,        // insert into NAME values (ID, VALUE), ...
    SELECT,        // select COLUMNS from NAME [where ...] [order by id]
    UPDATE,        // update NAME set value = NEW [where ...]
    DELETE,        // delete from NAME [where ...]
    SESSION_ID,    // show session: the session's number, for the blocked probe
    BLOCKED,       // show blocked N: whether session N waits for a lock
  };
  Kind kind = EMPTY;
  std::string table;
  bool if_exists = false;
  std::vector<std::pair<int64_t, Value>> rows;  // INSERT's rows
  // SELECT's columns (one or two of the key and the value, in any order) and their names as
  // written, which head the reply.
  std::vector<Column> columns;
  std::vector<std::string> column_names;
  Condition where;
  NewValue set;
  int64_t session = 0;  // BLOCKED's session
};

// Reads sql (keywords in any case, one trailing ';' allowed) into statement. Fails with
// "cannot read this statement near 'WORD'" for anything else.
common::Status parse_statement(std::string_view sql, Statement& statement);

}  // namespace designs
