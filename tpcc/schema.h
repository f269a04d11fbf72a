#pragma once
// The nine tables as tpcc creates and fills them: names as datagen's files are named, columns in
// the order of the files' header lines, a type for each that SQLite and PostgreSQL both accept,
// the primary keys TPC-C gives and the secondary index on customer by last name. Also the two
// small tables in which the load records what the run and the check need to know about it.

#include <string>
#include <vector>

namespace tpcc {

struct Column {
  const char* name;
  const char* sql_type;  // e.g. "integer", "varchar(16)", "double precision", "timestamp"
  bool numeric;          // written unquoted in an insert; its CSV field must be a number
};

struct TableSchema {
  const char* name;  // the table, and its file NAME.csv
  std::vector<Column> columns;
  const char* primary_key;  // the comma-separated key columns; "" for none (history)
  int warehouse_column;     // index of the column holding the warehouse number; -1 for item
};

// The nine tables in datagen's order (warehouse, district, customer, history, new_orders, orders,
// order_line, item, stock).
const std::vector<TableSchema>& tpcc_tables();

// The table named name, or nullptr.
const TableSchema* find_table(const std::string& name);

// The header line datagen writes for the table: its column names joined by commas.
std::string header_line(const TableSchema& table);

// "create table NAME (COLUMN TYPE, ..., primary key (...))".
std::string create_table_statement(const TableSchema& table);

// The statements after the load: the secondary index on customer (c_w_id, c_d_id, c_last,
// c_first).
std::vector<std::string> index_statements();

// The load's record: tpcc_baseline holds, per warehouse (d_id 0) and district, the YTD amount
// the load put in (condition 1 of the check compares increases against it); tpcc_scale holds the
// number of items and of customers per district of the population loaded; the start state's
// three tables (start_state.h) what the other conditions compare changes against.
constexpr const char* BASELINE_TABLE = "tpcc_baseline";
constexpr const char* SCALE_TABLE = "tpcc_scale";
std::vector<std::string> record_table_statements();

}  // namespace tpcc
