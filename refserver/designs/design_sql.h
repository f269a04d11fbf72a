#pragma once
// Test-only: the little SQL that the design servers understand, read into plain data. It is what
// the anomaly catalogue and conctest-explore send, on tables of two integer columns `id` (the key)
// and `value`, and nothing more: transaction control, create and drop table, insert of literal
// rows, and select, update and delete with at most one simple condition.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace designs {

// A where clause: none, `id = N`, `value = N`, `value > N` or `value % M = R`.
struct Condition {
  enum Kind { ALL, ID_EQUALS, VALUE_EQUALS, VALUE_ABOVE, VALUE_MODULO };
  Kind kind = ALL;
  int64_t number = 0;   // N, or M for VALUE_MODULO
  int64_t residue = 0;  // R for VALUE_MODULO

  bool matches(int64_t id, int64_t value) const;
  bool by_id() const { return kind == ID_EQUALS; }
};

// The new value of an update: a number, or `value + N` (N may be negative).
struct NewValue {
  bool relative = false;
  int64_t number = 0;

  int64_t of(int64_t old_value) const { return relative ? old_value + number : number; }
};

struct Statement {
  enum Kind {
    EMPTY,         // only white space and ';'
    BEGIN,         // begin ..., start transaction ...
    COMMIT,        // commit, end
    ROLLBACK,      // rollback, abort
    CREATE_TABLE,  // create table NAME (...)
    DROP_TABLE,    // drop table [if exists] NAME
    INSERT,        // insert into NAME values (ID, VALUE), ...
    SELECT,        // select id, value from NAME [where ...] [order by id]
    UPDATE,        // update NAME set value = NEW [where ...]
    DELETE,        // delete from NAME [where ...]
    SESSION_ID,    // show session: the session's number, for the blocked probe
    BLOCKED,       // show blocked N: whether session N waits for a lock
  };
  Kind kind = EMPTY;
  std::string table;
  bool if_exists = false;
  std::vector<std::pair<int64_t, int64_t>> rows;  // INSERT's rows
  Condition where;
  NewValue set;
  int64_t session = 0;  // BLOCKED's session
};

// Reads sql (keywords in any case, one trailing ';' allowed) into statement. Fails with
// "cannot read this statement near 'WORD'" for anything else.
common::Status parse_statement(std::string_view sql, Statement& statement);

}  // namespace designs
