/*
 * Holds the benchmark's table definitions as data and derives SQL and header text from them.
 * make_tables() lists each table's columns and key, tpcc_tables() keeps the single shared copy,
 * and find_table() looks a table up in it. header_line() and create_table_statement() walk the
 * same column list, so a header and its table agree on column order. The secondary index and the
 * bookkeeping tables are written out as separate statements.
 */
#include "tpcc/schema.h"

#include "tpcc/start_state.h"

namespace tpcc {

namespace {

// These strings go unchanged into the create table statements, so they must be type names the
// server accepts.
constexpr const char* INT = "integer";
constexpr const char* REAL = "double precision";
constexpr const char* TIME = "timestamp";

// The last field is true for numbers and false for text. Timestamps are declared through text(),
// so they count as non-numeric.
Column num(const char* name, const char* type = INT) { return {name, type, true}; }
Column text(const char* name, const char* type) { return {name, type, false}; }

// Column order here is the order in both the header line and the created table, so moving a column
// changes both. Key order is separate: district lists d_id first, but its key starts with d_w_id.
std::vector<TableSchema> make_tables() {
  return {
      {"warehouse",
       {num("w_id"), text("w_name", "varchar(10)"), text("w_street_1", "varchar(20)"),
        text("w_street_2", "varchar(20)"), text("w_city", "varchar(20)"),
        text("w_state", "char(2)"), text("w_zip", "char(9)"), num("w_tax", REAL),
        num("w_ytd", REAL)},
       "w_id",
       0},
      {"district",
       {num("d_id"), num("d_w_id"), text("d_name", "varchar(10)"),
        text("d_street_1", "varchar(20)"), text("d_street_2", "varchar(20)"),
        text("d_city", "varchar(20)"), text("d_state", "char(2)"), text("d_zip", "char(9)"),
        num("d_tax", REAL), num("d_ytd", REAL), num("d_next_o_id")},
       "d_w_id, d_id",
       1},
      {"customer",
       {num("c_id"),
        num("c_d_id"),
        num("c_w_id"),
        text("c_first", "varchar(16)"),
        text("c_middle", "char(2)"),
        text("c_last", "varchar(16)"),
        text("c_street_1", "varchar(20)"),
        text("c_street_2", "varchar(20)"),
        text("c_city", "varchar(20)"),
        text("c_state", "char(2)"),
        text("c_zip", "char(9)"),
        text("c_phone", "char(16)"),
        text("c_since", TIME),
        text("c_credit", "char(2)"),
        num("c_credit_lim", REAL),
        num("c_discount", REAL),
        num("c_balance", REAL),
        num("c_ytd_payment", REAL),
        num("c_payment_cnt"),
        num("c_delivery_cnt"),
        text("c_data", "varchar(500)")},
       "c_w_id, c_d_id, c_id",
       2},
      {"history",
       {num("h_c_id"), num("h_c_d_id"), num("h_c_w_id"), num("h_d_id"), num("h_w_id"),
        text("h_date", TIME), num("h_amount", REAL), text("h_data", "varchar(24)")},
       "",
       4},
      {"new_orders",
       {num("no_o_id"), num("no_d_id"), num("no_w_id")},
       "no_w_id, no_d_id, no_o_id",
       2},
      {"orders",
       {num("o_id"), num("o_d_id"), num("o_w_id"), num("o_c_id"), text("o_entry_d", TIME),
        num("o_carrier_id"), num("o_ol_cnt"), num("o_all_local")},
       "o_w_id, o_d_id, o_id",
       2},
      {"order_line",
       {num("ol_o_id"), num("ol_d_id"), num("ol_w_id"), num("ol_number"), num("ol_i_id"),
        num("ol_supply_w_id"), text("ol_delivery_d", TIME), num("ol_quantity"),
        num("ol_amount", REAL), text("ol_dist_info", "char(24)")},
       "ol_w_id, ol_d_id, ol_o_id, ol_number",
       2},
      {"item",
       {num("i_id"), num("i_im_id"), text("i_name", "varchar(24)"), num("i_price", REAL),
        text("i_data", "varchar(50)")},
       "i_id",
       -1},
      {"stock",
       {num("s_i_id"), num("s_w_id"), num("s_quantity"), text("s_dist_01", "char(24)"),
        text("s_dist_02", "char(24)"), text("s_dist_03", "char(24)"), text("s_dist_04", "char(24)"),
        text("s_dist_05", "char(24)"), text("s_dist_06", "char(24)"), text("s_dist_07", "char(24)"),
        text("s_dist_08", "char(24)"), text("s_dist_09", "char(24)"), text("s_dist_10", "char(24)"),
        num("s_ytd", REAL), num("s_order_cnt"), num("s_remote_cnt"), text("s_data", "varchar(50)")},
       "s_w_id, s_i_id",
       1},
  };
}

}  // namespace

const std::vector<TableSchema>& tpcc_tables() {
  // Built on the first call and kept until the program ends, with initialization that is safe
  // across threads. References to it and pointers from find_table() therefore stay valid.
  static const std::vector<TableSchema> tables = make_tables();
  return tables;
}

// The match is exact and case-sensitive; an unknown name gives nullptr, which the caller has to
// check.
const TableSchema* find_table(const std::string& name) {
  for (const TableSchema& table : tpcc_tables()) {
    if (name == table.name) return &table;
  }
  return nullptr;
}

std::string header_line(const TableSchema& table) {
  std::string line;
  for (const Column& column : table.columns) {
    // An empty line means no column has been written yet, so no comma leads: new_orders gives
    // "no_o_id,no_d_id,no_w_id".
    if (!line.empty()) line += ',';
    line += column.name;
  }
  return line;
}

std::string create_table_statement(const TableSchema& table) {
  std::string sql = std::string("create table ") + table.name + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += std::string(table.columns[i].name) + " " + table.columns[i].sql_type;
  }
  // An empty key string, as history has, leaves the clause out. The pointer is dereferenced, so a
  // table without a key needs "" and not null. For new_orders the statement ends in ", primary key
  // (no_w_id, no_d_id, no_o_id))".
  if (*table.primary_key != '\0') sql += std::string(", primary key (") + table.primary_key + ")";
  return sql + ")";
}

std::vector<std::string> index_statements() {
  // The columns let a search by warehouse, district and last name use the index prefix, with
  // customers of the same last name ordered by first name inside it.
  return {"create index customer_last on customer (c_w_id, c_d_id, c_last, c_first)"};
}

std::vector<std::string> record_table_statements() {
  // The primary key allows one baseline row per warehouse and district. The scale table has no
  // key, so the schema itself does not limit it to one row.
  std::vector<std::string> statements = {
      std::string("create table ") + BASELINE_TABLE +
          " (w_id integer, d_id integer, ytd double precision, primary key (w_id, d_id))",
      std::string("create table ") + SCALE_TABLE + " (items integer, customers integer)"};
  // The start-state tables come after the two above, in the order start_state_tables() gives them.
  for (const std::string& sql : start_state_tables()) statements.push_back(sql);
  return statements;
}

}  // namespace tpcc
