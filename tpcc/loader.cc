/*
 * Loads CSV files into a database server over client sessions and records the figures that later
 * steps read. run_load first checks the files, then on one setup session creates the tables, has
 * the rows loaded, adds the index and writes the record tables; each step runs only if the one
 * before it succeeded. Rows go in either by one user statement per table or by worker threads that
 * take file pieces from a shared counter, each worker on a session of its own. The workers share
 * the table counters, the progress display and a FirstError, which they poll so that one failure
 * ends them all. Statements already run are not undone when a later one fails.
 */
#include "tpcc/loader.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/error_text.h"
#include "conctest/sql_statements.h"
#include "generator/population.h"
#include "tpcc/csv_file.h"
#include "tpcc/load_progress.h"
#include "tpcc/schema.h"
#include "tpcc/session.h"
#include "tpcc/start_state.h"

namespace tpcc {

namespace {

// A piece of a file's data lines for one worker: the lines starting in [begin, end).
constexpr size_t PIECE_BYTES = 4 << 20;

// Shared by all workers that hold pieces of the same file. The atomics make it neither copyable
// nor movable, so the tables are held through unique_ptr and their addresses stay valid for the
// pieces that point at them.
struct TableFile {
  const TableSchema* schema;
  CsvFile file;
  // Set to the number of pieces before the workers start, then counted down once per finished
  // piece.
  std::atomic<int> pieces_left{0};
  std::atomic<long long> rows{0};
  std::chrono::steady_clock::time_point start;
};

// Borrows its table: the vector of files in run_load owns it and outlives the workers.
struct Piece {
  TableFile* table;
  size_t begin;
  size_t end;
};

// The first error wins; the others stop quietly.
class FirstError {
 public:
  // The text is stored before failed_ turns true, so a thread that sees failed() can count on
  // text() holding the message of the error that set it.
  void set(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text_.empty()) text_ = text;
    failed_ = true;
  }
  // Takes no lock, because load_piece asks it before every line.
  bool failed() const { return failed_.load(); }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::atomic<bool> failed_{false};
};

// Sends every statement on session; fails on the first failure.
common::Status send_all(Session& session, const std::vector<std::string>& statements,
                        const std::string& what) {
  for (const std::string& sql : statements) {
    // Statements run in order and the first refusal ends the list, so later ones may rely on
    // earlier ones. The message quotes at most 80 bytes of the SQL, since an insert can be very
    // long.
    if (common::Status done = session.execute(sql); !done.ok()) {
      return common::Status::failure(what + ": " + sql.substr(0, 80) + ": " + done.message());
    }
  }
  return common::Status();
}

// The warehouses whose rows the load takes, and whether it takes the items.
struct LoadRange {
  int first_w;
  int last_w;
  bool items;
};

LoadRange range_of(const LoadOptions& options) {
  // Without parts the range is warehouses 1 to N plus the items. With parts it comes from the
  // generator's own split, so loader and generator agree on who holds which warehouse.
  if (options.parts == 0) return {1, options.warehouses, true};
  generator::Population part = generator::part_of(options.warehouses, options.part, options.parts);
  return {part.first_w, part.last_w, part.items};
}

// Whether a line's warehouse field keeps the row: not a number (the insert then refuses it) or in
// the range.
bool in_range(std::string_view field, const LoadRange& range) {
  if (!is_number(field)) return true;
  // atoi needs a terminated string, which a view into the middle of a line is not; hence the copy.
  int w_id = std::atoi(std::string(field).c_str());
  return w_id >= range.first_w && w_id <= range.last_w;
}

// The row of a line's fields as a parenthesised list of literals, in values; fails with "the
// line does not parse: COLUMN is not a number: 'FIELD'" for a numeric column that holds none.
common::Status row_values(const TableSchema& schema, const std::vector<std::string_view>& fields,
                          std::string& values) {
  // The caller's string is reused from row to row. The caller must already have checked that there
  // are exactly as many fields as columns, because columns are indexed by field position. After a
  // failure the string holds an unfinished row and must not be sent.
  values.clear();
  values += '(';
  for (size_t i = 0; i < fields.size(); ++i) {
    const Column& column = schema.columns[i];
    if (column.numeric && !is_number(fields[i])) {
      return common::Status::failure("the line does not parse: " + std::string(column.name) +
                                     " is not a number: '" + std::string(fields[i].substr(0, 40)) +
                                     "'");
    }
    if (i > 0) values += ',';
    append_literal(values, fields[i], column.numeric);
  }
  values += ')';
  return common::Status();
}

// Counts a loaded piece's rows in its table; the table's last piece reports the table done.
void piece_done(TableFile& table, long long rows_in_piece, LoadProgress& progress,
                const FirstError& first_error) {
  table.rows += rows_in_piece;
  // The rows are added before the count goes down, so the worker that brings it to zero sees the
  // full total. The decrement yields the new value, so exactly one worker reports the table. A
  // piece cut short by another worker's error also gets here, and the failed() test keeps its
  // table from being reported as done.
  if (--table.pieces_left == 0 && !first_error.failed()) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - table.start).count();
    progress.table_done(table.schema->name, table.rows.load(), seconds);
  }
}

// Loads the lines of one piece in batches over session.
void load_piece(const Piece& piece, const LoadOptions& options, Session& session,
                LoadProgress& progress, FirstError& first_error) {
  // Reads the piece into memory, turns each line into a row, and sends a batch whenever the next
  // row no longer fits. Errors go to first_error rather than to the caller, and the piece counts
  // as done only if the end is reached.
  const TableSchema& schema = *piece.table->schema;
  const CsvFile& file = piece.table->file;
  const LoadRange range = range_of(options);
  std::string buffer;
  size_t base = 0;  // where buffer starts in the file
  common::Status read = file.read_lines(piece.begin, piece.end, buffer, base);
  if (!read.ok()) {
    first_error.set("table " + std::string(schema.name) + ": " + read.message());
    return;
  }
  // The text and the fields split from it are views into buffer, so buffer must stay unchanged
  // until the piece is finished.
  std::string_view text = buffer;
  size_t pos = 0;
  // The builder lives as long as the piece, so a batch never mixes tables or crosses from one
  // piece into the next.
  InsertBuilder builder{schema.name, options.max_statement_bytes, options.batch_rows, {}, 0};
  std::vector<std::string_view> fields;
  std::string values;
  size_t batch_start = pos;  // where the batch's first line starts
  size_t batch_bytes = 0;
  long long rows_in_piece = 0;
  auto flush = [&]() {
    // Nothing collected counts as success, which covers an empty piece and one whose rows were all
    // left out.
    if (builder.rows == 0) return true;
    if (common::Status inserted = session.execute(builder.statement); !inserted.ok()) {
      // Offsets in buffer become file offsets by adding base: a batch starting 300 bytes into a
      // buffer that begins at 4194350 is looked up at 4194650. The line number is worked out only
      // when an insert has failed.
      long first = file.line_number_at(base + batch_start);
      first_error.set("table " + std::string(schema.name) + ", lines " + std::to_string(first) +
                      " to " + std::to_string(first + builder.rows - 1) + " of " + file.path() +
                      ": " + inserted.message());
      return false;
    }
    // Rows count as loaded only after the server has accepted their insert.
    progress.add(builder.rows, static_cast<long long>(batch_bytes));
    rows_in_piece += builder.rows;
    builder.clear();
    batch_bytes = 0;
    return true;
  };
  while (pos < text.size() && !first_error.failed()) {
    size_t newline = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; next then lies past the end and
    // the loop stops.
    size_t line_end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(pos, line_end - pos);
    size_t next = line_end + 1;
    if (line.empty()) {
      pos = next;
      continue;
    }
    split_fields(line, fields);
    common::Status made;
    // This must come before any access by column number: a short line would otherwise be read past
    // its last field. When it fails, keep is false through made.ok() and neither the warehouse
    // field nor the values are touched.
    if (fields.size() != schema.columns.size()) {
      made = common::Status::failure("the line does not parse: " + std::to_string(fields.size()) +
                                     " fields, not " + std::to_string(schema.columns.size()));
    }
    // Rows of the warehouses left out are skipped before anything else is made of them.
    bool keep = made.ok() &&
                (schema.warehouse_column < 0 || in_range(fields[schema.warehouse_column], range));
    if (keep) made = row_values(schema, fields, values);
    // A row that does not fit closes the current batch and is tried again on an empty builder.
    // With a limit of 2000 rows, row 2001 triggers the flush and starts the next batch. If it is
    // refused even then, the row alone is too long for a statement, and no further flush could
    // help.
    if (keep && made.ok() && !builder.fits(values.size())) {
      if (!flush()) return;
      if (!builder.fits(values.size())) {
        made = common::Status::failure("the row does not fit in a statement of " +
                                       std::to_string(options.max_statement_bytes) + " bytes");
      }
    }
    // A bad line ends the piece at once; rows collected before it but not yet flushed are not
    // sent.
    if (!made.ok()) {
      first_error.set("table " + std::string(schema.name) + ", line " +
                      std::to_string(file.line_number_at(base + pos)) + " of " + file.path() +
                      ": " + made.message());
      return;
    }
    if (keep) {
      // Set after the flush above, which still needs the old batch's start for its error message.
      if (builder.rows == 0) batch_start = pos;
      builder.add(values);
      batch_bytes += next - pos;
    } else {
      // Left-out rows add no rows but do add their bytes, because the expected total covers all
      // data lines, including those of other warehouses.
      progress.add(0, static_cast<long long>(next - pos));
    }
    pos = next;
  }
  // The last, usually partial, batch goes out here. After another worker's failure it is dropped
  // instead.
  if (!first_error.failed() && !flush()) return;
  piece_done(*piece.table, rows_in_piece, progress, first_error);
}

// Reads the baseline (YTD per warehouse and district) and the scale from the warehouse, district,
// item and customer files, for the warehouses loaded; the scale only with the items. The files
// are read a piece at a time.
common::Status record_statements(const std::vector<std::unique_ptr<TableFile>>& files,
                                 const LoadRange& range, std::vector<std::string>& statements) {
  // All baseline rows go into one insert. A warehouse is stored with district 0 and a district
  // under its own number, so one warehouse with ten districts gives 11 rows.
  std::string baseline = std::string("insert into ") + BASELINE_TABLE + " values ";
  bool any = false;
  long items = 0;
  // The highest customer number found, not a count of lines: ten districts numbered 1 to 100 each
  // give 100. Unlike the baseline rows, it is taken from all lines, whatever their warehouse.
  long customers = 0;
  std::vector<std::string_view> fields;
  for (const auto& table : files) {
    std::string name = table->schema->name;
    std::function<bool(std::string_view)> each_line;
    if (name == "item") {
      // Adds one for a line that is not empty, then returns true to go on to the next line.
      each_line = [&](std::string_view line) { return items += !line.empty(), true; };
    } else if (name == "warehouse" || name == "district" || name == "customer") {
      each_line = [&](std::string_view line) {
        if (line.empty()) return true;
        split_fields(line, fields);
        if (name == "customer") {
          customers = std::max(customers, atol(std::string(fields[0]).c_str()));
        } else if (name == "warehouse" && in_range(fields[0], range)) {
          baseline += std::string(any ? "," : "") + "(" + std::string(fields[0]) + ",0," +
                      std::string(fields[8]) + ")";
          any = true;
        } else if (name == "district" && in_range(fields[1], range)) {
          baseline += std::string(any ? "," : "") + "(" + std::string(fields[1]) + "," +
                      std::string(fields[0]) + "," + std::string(fields[9]) + ")";
          any = true;
        }
        return true;
      };
    } else {
      continue;
    }
    common::Status read = table->file.for_each_line(each_line);
    if (!read.ok()) return read;
  }
  statements.clear();
  // Without a row in the range the statement would end after "values" and be invalid SQL, so it is
  // left out.
  if (any) statements.push_back(baseline);
  // Among several part loaders only the one that takes the items writes the scale, so the table
  // gets a single row.
  if (range.items) {
    statements.push_back(std::string("insert into ") + SCALE_TABLE + " values (" +
                         std::to_string(items) + "," + std::to_string(customers) + ")");
  }
  return common::Status();
}

// The statements that remove what a bulk load of table put in beyond the range, when the
// warehouse file shows rows of other warehouses; none otherwise.
std::vector<std::string> trim_statements(const TableFile& warehouse_file, const LoadRange& range) {
  // The bounds start at the range and can only widen. For a range of 1 to 50 and a file holding 1
  // to 60, high becomes 60, and each table with a warehouse column gets a delete of rows below 1
  // or above 50.
  int low = range.first_w;
  int high = range.last_w;
  (void)warehouse_file.file.for_each_line([&](std::string_view line) {
    int w_id = std::atoi(std::string(line.substr(0, line.find(','))).c_str());
    // atoi gives 0 for text that is no number; such lines do not move the bounds.
    if (w_id > 0) low = std::min(low, w_id), high = std::max(high, w_id);
    return true;
  });
  std::vector<std::string> statements;
  if (low == range.first_w && high == range.last_w) return statements;
  for (const TableSchema& schema : tpcc_tables()) {
    // A table without a warehouse column has no rows to attribute to a warehouse, so it stays
    // whole.
    if (schema.warehouse_column < 0) continue;
    const char* column = schema.columns[schema.warehouse_column].name;
    statements.push_back(std::string("delete from ") + schema.name + " where " + column + " < " +
                         std::to_string(range.first_w) + " or " + column + " > " +
                         std::to_string(range.last_w));
  }
  return statements;
}

common::Status read_schema_file(const std::string& path, std::vector<std::string>& statements) {
  std::ifstream in(path);
  if (!in) return common::Status::failure(common::system_error("cannot read " + path));
  std::stringstream text;
  text << in.rdbuf();
  statements = conctest::split_statements(text.str());
  for (std::string& sql : statements) {
    // Statements are sent without their closing semicolon, like the ones built in this program.
    if (!sql.empty() && sql.back() == ';') sql.pop_back();
  }
  return common::Status();
}

}  // namespace

// The 20 is the length of "insert into " (12) plus " values " (8). For table t and a 9-byte row
// the first row needs 20 + 1 + 9 = 30 bytes and the second 1 + 9 more, so a limit of 39 takes one
// row and a limit of 40 takes two. The sum must match what add() writes, or statements could pass
// the limit.
bool InsertBuilder::fits(size_t row_bytes) const {
  // The first row comes after "insert into T values ", each further one after a comma.
  size_t added = rows == 0 ? 20 + table.size() + row_bytes : 1 + row_bytes;
  return rows < max_rows && statement.size() + added <= max_bytes;
}

// Checks no limit itself, so fits() has to be asked first for the same row. With no rows yet, it
// overwrites whatever the statement held.
void InsertBuilder::add(const std::string& values) {
  if (rows == 0) {
    statement = "insert into " + table + " values ";
  } else {
    statement += ',';
  }
  statement += values;
  ++rows;
}

// A numeric field is copied without quotes or checks, so the caller must have made sure it is a
// number, as row_values does. In text only the single quote is changed: it's becomes 'it''s'.
void append_literal(std::string& out, std::string_view field, bool numeric) {
  if (numeric) {
    out.append(field);
    return;
  }
  out += '\'';
  for (char c : field) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

// Goes through the template once from left to right and never looks again at what it has inserted,
// so a path that happens to contain {table} stays as it is. Other text in braces is copied
// unchanged.
std::string expand_load_statement(const std::string& load_template, const std::string& table,
                                  const std::string& path) {
  std::string out;
  for (size_t i = 0; i < load_template.size();) {
    if (load_template.compare(i, 7, "{table}") == 0) {
      out += table;
      i += 7;
    } else if (load_template.compare(i, 6, "{path}") == 0) {
      out += path;
      i += 6;
    } else {
      out += load_template[i++];
    }
  }
  return out;
}

namespace {

// Opens the files the load reads (item.csv only when it takes the items); every one must be there
// and have its header before anything is sent.
common::Status open_files(const LoadOptions& options, const LoadRange& range,
                          std::vector<std::unique_ptr<TableFile>>& files, long long& total_bytes) {
  total_bytes = 0;
  for (const TableSchema& schema : tpcc_tables()) {
    // A table without a warehouse column belongs to the items, which a part may not be in charge
    // of; its file then need not exist.
    if (schema.warehouse_column < 0 && !range.items) continue;
    auto table = std::make_unique<TableFile>();
    // Only the address is kept, so the schema list must outlive the files.
    table->schema = &schema;
    std::string path = options.data_dir + "/" + schema.name + ".csv";
    common::Status opened = table->file.open(path);
    if (!opened.ok()) {
      return common::Status::failure("table " + std::string(schema.name) + ": " + opened.message());
    }
    // Later steps find columns by position alone, so the header has to match exactly, including
    // the order of the names.
    if (table->file.first_line() != header_line(schema)) {
      return common::Status::failure("table " + std::string(schema.name) + ", line 1 of " + path +
                                     ": the header line is not '" + header_line(schema) + "'");
    }
    common::Status carried = refuse_nul_bytes(table->file);
    if (!carried.ok()) {
      return common::Status::failure("table " + std::string(schema.name) + ", " +
                                     carried.message());
    }
    // The header is left out, since no piece covers it and its bytes would never be counted as
    // loaded.
    total_bytes += static_cast<long long>(table->file.size() - table->file.data_start());
    files.push_back(std::move(table));
  }
  return common::Status();
}

// Creates the tables (tpcc's or the schema file's) and the record tables, and with schema_only
// the index too.
common::Status create_schema(Session& setup, const LoadOptions& options, std::FILE* out) {
  std::vector<std::string> ddl;
  if (!options.schema_file.empty()) {
    common::Status read = read_schema_file(options.schema_file, ddl);
    if (!read.ok()) return read;
  } else {
    for (const TableSchema& schema : tpcc_tables()) ddl.push_back(create_table_statement(schema));
  }
  std::string what = options.schema_file.empty() ? "schema" : "schema " + options.schema_file;
  common::Status step = send_all(setup, ddl, what);
  // The record tables are created with a user's schema file too, because the load writes to them
  // in either case.
  if (step.ok()) step = send_all(setup, record_table_statements(), "schema");
  // Only a schema-only run adds the index here. A full load leaves it to run_load, after the rows
  // are in, so that the inserts need not maintain it. A user's schema gets no index in either
  // case.
  if (step.ok() && options.schema_only && options.schema_file.empty()) {
    step = send_all(setup, index_statements(), "index");
  }
  if (!step.ok()) return step;
  std::fprintf(out, "created the tables (%s)\n",
               options.schema_file.empty() ? "tpcc's schema" : options.schema_file.c_str());
  std::fflush(out);
  return common::Status();
}

// One statement of the user's per table; then the rows beyond the range are deleted when the
// files hold other warehouses (refused for a part, whose loader would delete the others' rows).
common::Status bulk_load(Session& setup, const LoadOptions& options, const LoadRange& range,
                         const std::vector<std::unique_ptr<TableFile>>& files, std::FILE* out) {
  // Relies on the warehouse table being first in the schema list, the order in which open_files
  // adds the files. The check comes before the first load statement, so a refused part has changed
  // nothing.
  std::vector<std::string> trims = trim_statements(*files[0], range);
  if (!trims.empty() && options.parts > 0) {
    return common::Status::failure(
        "table warehouse: " + files[0]->file.path() + " holds other warehouses than part " +
        std::to_string(options.part) + "/" + std::to_string(options.parts) + " (" +
        std::to_string(range.first_w) + " to " + std::to_string(range.last_w) +
        "); --load-statement loads whole files: give it the part's files (datagen --part)");
  }
  for (const auto& table : files) {
    // The server may run in another directory, where a relative path would not lead to the file.
    // realpath allocates its result, which is freed below; if it returns null the path is used as
    // given, and free accepts the null.
    char* absolute = realpath(table->file.path().c_str(), nullptr);
    std::string path = absolute != nullptr ? absolute : table->file.path();
    free(absolute);
    auto table_start = std::chrono::steady_clock::now();
    std::string sql = expand_load_statement(options.load_statement, table->schema->name, path);
    if (common::Status loaded = setup.execute(sql); !loaded.ok()) {
      return common::Status::failure("table " + std::string(table->schema->name) + ": " + sql +
                                     ": " + loaded.message());
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - table_start).count();
    std::fprintf(out, "loaded %-10s with one statement in %.1f s\n", table->schema->name, seconds);
    std::fflush(out);
  }
  // Deletes run only once all tables are loaded. With nothing to trim the list is empty and this
  // succeeds without sending anything.
  return send_all(setup, trims, "the warehouses beyond " + std::to_string(range.last_w));
}

// The rows in multi-row inserts, the files cut into pieces that options.jobs connections take in
// turn.
common::Status insert_load(const LoadOptions& options, const ReplyRules& rules,
                           const ReplyReader& reader,
                           const std::vector<std::unique_ptr<TableFile>>& files,
                           LoadProgress& progress) {
  auto start = std::chrono::steady_clock::now();
  std::vector<Piece> pieces;
  for (const auto& table : files) {
    size_t size = table->file.size();
    size_t begin = table->file.data_start();
    int count = 0;
    // Runs at least once, so a file with only a header still gets one empty piece and its table is
    // reported as done. Data from byte 100 to 10000000 gives [100, 4194404), [4194404, 8388708)
    // and [8388708, 10000000), a count of 3.
    do {
      size_t end = std::min(size, begin + PIECE_BYTES);
      pieces.push_back({table.get(), begin, end});
      ++count;
      begin = end;
    } while (begin < size);
    // The count must be complete before any worker starts; otherwise an early piece could bring it
    // to zero too soon.
    table->pieces_left = count;
    table->start = start;
  }
  std::atomic<size_t> next_piece{0};
  FirstError first_error;
  std::vector<std::thread> workers;
  for (int j = 0; j < options.jobs; ++j) {
    // The workers use this function's locals by reference, so all must be joined before it
    // returns.
    workers.emplace_back([&] {
      Session session(rules, reader);
      common::Status opened = session.open(options.address);
      if (!opened.ok()) {
        // One connection that cannot be opened fails the whole load, even if the other workers
        // could have carried on.
        first_error.set(opened.message());
        return;
      }
      // The atomic increment hands each index to one worker only. Each worker takes its next piece
      // when it is done with the last, so a slow piece does not hold up the others.
      for (size_t i = next_piece++; i < pieces.size() && !first_error.failed(); i = next_piece++) {
        load_piece(pieces[i], options, session, progress, first_error);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  // After the joins nothing counts rows any more, so the bar can end its line before the caller
  // prints or returns an error.
  progress.stop();
  if (first_error.failed()) return common::Status::failure(first_error.text());
  return common::Status();
}

}  // namespace

common::Status run_load(const LoadOptions& options, const ReplyRules& rules, std::FILE* out) {
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();  // the load reads no rows
  const LoadRange range = range_of(options);
  std::vector<std::unique_ptr<TableFile>> files;
  long long total_bytes = 0;
  if (!options.schema_only) {
    // Done before connecting, so a missing or malformed file leaves the server untouched.
    common::Status opened = open_files(options, range, files, total_bytes);
    if (!opened.ok()) return opened;
  }

  Session setup(rules, *reader);
  common::Status step = setup.open(options.address);
  if (!step.ok()) return step;
  // A part loads into tables that already exist, so it skips the creation; schema_only returns
  // from inside this branch.
  if (options.parts == 0) {
    step = create_schema(setup, options, out);
    if (!step.ok() || options.schema_only) return step;
  }

  auto start = std::chrono::steady_clock::now();
  // Bulk statements report no rows while they run, so a bar would stand still; it is shown for
  // inserts only.
  LoadProgress progress(out, options.progress_bar && options.load_statement.empty(), total_bytes);
  if (!options.load_statement.empty()) {
    step = bulk_load(setup, options, range, files, out);
  } else {
    step = insert_load(options, rules, *reader, files, progress);
  }
  if (!step.ok()) return step;
  // Follows the rows on purpose, and is left out for a part, since several parts would each try to
  // create the same index.
  if (options.schema_file.empty() && options.parts == 0) {
    step = send_all(setup, index_statements(), "index");
  }
  std::vector<std::string> records;
  // The figures come from the files, not from the server, and are written only after the rows are
  // in.
  if (step.ok()) step = record_statements(files, range, records);
  if (step.ok()) step = send_all(setup, records, "baseline");
  if (step.ok()) {
    step = record_start_state(setup, options.data_dir, range.first_w, range.last_w,
                              options.max_statement_bytes, options.batch_rows);
  }
  if (!step.ok()) return step;
  // The time covers rows, index and record tables, but not the creation of the tables.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (options.load_statement.empty()) {
    std::fprintf(out, "loaded %lld rows in %.1f s (%.0f rows/s)\n", progress.rows(), seconds,
                 seconds > 0 ? progress.rows() / seconds : 0.0);
  } else {
    // Nine files were opened when the items are taken, eight when a part leaves them out. The bulk
    // path has no row count, so it reports tables instead.
    std::fprintf(out, "loaded the %s tables in %.1f s\n", files.size() == 9 ? "nine" : "eight",
                 seconds);
  }
  std::fflush(out);
  return common::Status();
}

}  // namespace tpcc
