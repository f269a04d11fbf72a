#pragma once
// The load: creates the tables (tpcc's DDL or the user's), fills them from datagen's nine files in
// multi-row inserts over several connections (or with one bulk statement per table of the user's
// own), adds the secondary index, and records the baseline and scale tables the run and the check
// read.

#include <cstdio>
#include <string>

#include "client/connection.h"
#include "common/status.h"
#include "tpcc/reply_reader.h"

namespace tpcc {

// The statement size refserver takes (longer statements are refused unrun).
constexpr size_t REFSERVER_STATEMENT_BYTES = 1048576;
// Rows per insert by default: fewer rows load markedly slower into refserver on SQLite (the
// figures of bench/tpcc_bench.sh); the statement size above caps the wide tables' batches anyway
// (about 1,600 customer rows).
constexpr int DEFAULT_BATCH_ROWS = 2000;
// The most warehouses datagen makes.
constexpr int MAX_WAREHOUSES = 100000;
// The load's warehouses when none are given: datagen's population without options.
constexpr int DEFAULT_WAREHOUSES = 50;

struct LoadOptions {
  dbclient::ServerAddress address;
  std::string data_dir;        // the nine files' directory
  std::string schema_file;     // the user's DDL; "" for tpcc's own
  std::string load_statement;  // "" for inserts, else a template with {table} and {path}
  int batch_rows = DEFAULT_BATCH_ROWS;
  size_t max_statement_bytes = REFSERVER_STATEMENT_BYTES;
  int jobs = 1;
  int warehouses = DEFAULT_WAREHOUSES;  // rows of warehouses above this are left out
  // Part `part` of `parts` (generator::part_of): only the rows of its warehouses are loaded, the
  // items only by part 1, into tables that exist (no DDL, no index). parts == 0: the whole load.
  int part = 0;
  int parts = 0;
  bool schema_only = false;   // create the tables, the index and the record tables only
  bool progress_bar = false;  // a bar redrawn in place, else plain lines
};

// Runs the load, reporting progress on out. Succeeds when everything is loaded; otherwise fails
// with one line naming the table, the line number and the reply (or the file and the system's
// error text). The files are read a piece at a time: memory is bounded by the jobs' pieces and
// statements, whatever the files' size.
common::Status run_load(const LoadOptions& options, const ReplyRules& rules, std::FILE* out);

// Builds the multi-row insert statements for lines; exposed for tests. The statement for rows
// [first, ...) is "insert into TABLE values (...),(...)" and never longer than max_bytes.
struct InsertBuilder {
  std::string table;
  size_t max_bytes;
  int max_rows;
  std::string statement;
  int rows = 0;

  // Whether a row of row_bytes (its parenthesised values) can join the statement without passing
  // max_rows or max_bytes; false for an empty statement means the row alone is too long.
  bool fits(size_t row_bytes) const;
  // Appends a row whose values are already quoted as needed, starting the statement if none is.
  void add(const std::string& values);
  void clear() {
    statement.clear();
    rows = 0;
  }
};

// The SQL literal of a CSV field: the number as it is, or a quoted string with ' doubled.
void append_literal(std::string& out, std::string_view field, bool numeric);

// Replaces every {table} and {path} in the template.
std::string expand_load_statement(const std::string& load_template, const std::string& table,
                                  const std::string& path);

}  // namespace tpcc
