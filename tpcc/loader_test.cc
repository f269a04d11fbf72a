// The load into refserver (SQLite) on a thread of the test: row counts, the record tables, the
// index, and every way a load stops (a missing file, a line that does not parse, an error reply),
// each naming the table and the line.
#include "tpcc/loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "testsupport/file_text.h"
#include "tpcc/schema.h"
#include "tpcc/testing/loaded_server.h"

namespace tpcc {
namespace {

TEST(Load, RowCountsOfEveryTable) {
  LoadedServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  struct Count {
    const char* table;
    const char* rows;
  };
  // One warehouse of the default subset: 1,000 items, 100 customers per district, orders 2901
  // to 3000 of each district with ten lines each.
  const Count COUNTS[] = {{"warehouse", "1"},      {"district", "10"},     {"customer", "1000"},
                          {"history", "1000"},     {"new_orders", "1000"}, {"orders", "1000"},
                          {"order_line", "10000"}, {"item", "1000"},       {"stock", "1000"},
                          {"tpcc_baseline", "11"}, {"tpcc_scale", "1"}};
  for (const Count& count : COUNTS) {
    EXPECT_EQ(server.value(std::string("select count(*) from ") + count.table), count.rows)
        << count.table;
  }
  EXPECT_EQ(server.rows("select items, customers from tpcc_scale"), "1000|100\n");
  EXPECT_EQ(server.value("select ytd from tpcc_baseline where w_id = 1 and d_id = 3"), "3000.5");
  EXPECT_EQ(server.value("select count(*) from sqlite_master where name = 'customer_last'"), "1");
  // A row arrives whole: the first customer's fields in the file's order.
  EXPECT_EQ(
      server.value("select c_last from customer where c_w_id = 1 and c_d_id = 1 and c_id = 1"),
      "BARRBARRBARR");
}

TEST(Load, WarehousesLeaveOutTheOthers) {
  // The shape of the end-to-end tests, so that a build generates it once for both.
  LoadedServer server(PopulationShape{2, 1000, 100, 2900}, false);
  ASSERT_TRUE(server.ok()) << server.error();
  LoadOptions options;
  options.address = server.address();
  options.data_dir = server.data_dir();
  options.warehouses = 1;
  options.batch_rows = 333;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  common::Status loaded = run_load(options, server.rules(), quiet);
  std::fclose(quiet);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(server.value("select count(*) from stock"), "1000");
  EXPECT_EQ(server.value("select count(*) from order_line"), "10000");
  EXPECT_EQ(server.value("select count(*) from customer"), "1000");
  EXPECT_EQ(server.value("select max(w_id) from warehouse"), "1");
  EXPECT_EQ(server.value("select count(*) from item"), "1000");  // items belong to no warehouse
}

// A load that fails, with the one line it reports.
struct LoadFailure {
  const char* name;
  std::function<void(const std::string& dir)> damage;
  const char* load_statement;
  std::string expected;  // a part of the error line
};

TEST(Load, StopsWithTheTableTheLineAndTheReply) {
  const LoadFailure CASES[] = {
      {"missing file", [](const std::string& dir) { std::remove((dir + "/stock.csv").c_str()); },
       "", "table stock: cannot read "},
      {"bad header",
       [](const std::string& dir) { std::ofstream(dir + "/item.csv") << "i_id,i_name\n1,x\n"; }, "",
       "table item, line 1 of "},
      {"short line",
       [](const std::string& dir) {
         std::ofstream(dir + "/item.csv", std::ios::app) << "1001,5,name\n";
       },
       "", "table item, line 1002 of "},
      {"not a number",
       [](const std::string& dir) {
         std::ofstream(dir + "/item.csv", std::ios::app) << "1001,x5,name,1.5,data\n";
       },
       "", "i_im_id is not a number: 'x5'"},
      {"error reply",
       [](const std::string& dir) {
         // The same item twice: the primary key refuses the second insert.
         std::ofstream(dir + "/item.csv", std::ios::app) << "1,5,name,1.5,data\n";
       },
       "", "UNIQUE constraint failed: item.i_id"},
      {"load statement refused", [](const std::string&) {}, "load {table} from '{path}'",
       "table warehouse: load warehouse from '/"},
  };
  for (const LoadFailure& c : CASES) {
    LoadedServer server(PopulationShape{1, 1000, 10, 2995}, false);
    ASSERT_TRUE(server.ok()) << server.error();
    c.damage(server.data_dir());
    LoadOptions options;
    options.address = server.address();
    options.data_dir = server.data_dir();
    options.load_statement = c.load_statement;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    common::Status loaded = run_load(options, server.rules(), quiet);
    std::fclose(quiet);
    EXPECT_FALSE(loaded.ok()) << c.name;
    EXPECT_NE(loaded.message().find(c.expected), std::string::npos)
        << c.name << ": " << loaded.message();
  }
}

// A NUL byte ends a statement on the wire: a field holding one would split its insert in two and
// the server would run the second half. The load refuses the file before it sends anything, on
// either path.
TEST(Load, ANulByteIsRefusedBeforeAnythingIsSent) {
  for (const char* load_statement : {"", "copy {table} from '{path}'"}) {
    LoadedServer server(PopulationShape{1, 1000, 10, 2995}, false);
    ASSERT_TRUE(server.ok()) << server.error();
    static const char PLANTED[] = "1001,5,name,1.5,data'); drop table warehouse\0 x\n";
    std::ofstream(server.data_dir() + "/item.csv", std::ios::app)
        << std::string(PLANTED, sizeof PLANTED - 1);
    LoadOptions options;
    options.address = server.address();
    options.data_dir = server.data_dir();
    options.load_statement = load_statement;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    common::Status loaded = run_load(options, server.rules(), quiet);
    std::fclose(quiet);
    EXPECT_EQ(loaded.message(), "table item, line 1002 of " + server.data_dir() +
                                    "/item.csv, column 5 (i_data): a NUL byte, which no "
                                    "statement can carry");
    EXPECT_EQ(server.value("select count(*) from sqlite_master"), "0") << load_statement;
  }
}

TEST(Load, ErrorReplyNamesTheLinesOfTheBatch) {
  LoadedServer server(PopulationShape{1, 1000, 10, 2995}, false);
  ASSERT_TRUE(server.ok()) << server.error();
  std::ofstream(server.data_dir() + "/item.csv", std::ios::app) << "1,5,name,1.5,data\n";
  LoadOptions options;
  options.address = server.address();
  options.data_dir = server.data_dir();
  options.batch_rows = 100;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  common::Status loaded = run_load(options, server.rules(), quiet);
  std::fclose(quiet);
  // Lines 2 to 1001 are items 1 to 1000; the duplicate is line 1002, alone in its batch.
  EXPECT_NE(loaded.message().find("table item, lines 1002 to 1002 of "), std::string::npos)
      << loaded.message();
}

TEST(Load, SchemaFileGivesTheTables) {
  LoadedServer server(PopulationShape{1, 1000, 10, 2995}, false);
  ASSERT_TRUE(server.ok()) << server.error();
  // The user's DDL: tpcc's tables without keys, with comments and a ';' inside a string.
  std::string ddl = "-- my schema; with a comment\n";
  for (const TableSchema& table : tpcc_tables()) {
    std::string sql = create_table_statement(table);
    sql = sql.substr(0, sql.find(", primary key")) +
          (sql.find(", primary key") == std::string::npos ? "" : ")");
    ddl += sql + ";\n";
  }
  ddl += "create table notes (text varchar(20) default 'a;b');\n";
  std::string schema = server.data_dir() + "/schema.sql";
  std::ofstream(schema) << ddl;
  LoadOptions options;
  options.address = server.address();
  options.data_dir = server.data_dir();
  options.schema_file = schema;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  common::Status loaded = run_load(options, server.rules(), quiet);
  std::fclose(quiet);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(server.value("select count(*) from stock"), "1000");
  EXPECT_EQ(server.value("select count(*) from notes"), "0");
  // No primary key came with the user's tables and tpcc adds no index to them: the indexes are
  // those of the keys of tpcc_baseline and of the three start state tables.
  EXPECT_EQ(server.value("select count(*) from sqlite_master where type = 'index'"), "4");
  EXPECT_EQ(server.value("select count(*) from sqlite_master where name = 'customer_last'"), "0");
}

TEST(InsertBuilder, NeverPastTheStatementSizeNorTheRowCount) {
  InsertBuilder builder{"t", 60, 3, {}, 0};
  std::string row = "(1,'abc')";  // 9 bytes
  std::vector<std::string> statements;
  for (int i = 0; i < 10; ++i) {
    if (!builder.fits(row.size())) {
      statements.push_back(builder.statement);
      builder.clear();
    }
    builder.add(row);
  }
  statements.push_back(builder.statement);
  for (const std::string& sql : statements) EXPECT_LE(sql.size(), 60u) << sql;
  EXPECT_EQ(statements[0], "insert into t values (1,'abc'),(1,'abc'),(1,'abc')");
  EXPECT_EQ(statements.size(), 4u);
  InsertBuilder tight{"t", 39, 100, {}, 0};
  EXPECT_TRUE(tight.fits(row.size()));
  tight.add(row);
  EXPECT_FALSE(tight.fits(row.size())) << tight.statement;  // 30 + 1 + 9 > 39
}

TEST(LoadLiterals, QuotesTextAndTemplates) {
  std::string out;
  append_literal(out, "it's", false);
  append_literal(out, "-1.5", true);
  EXPECT_EQ(out, "'it''s'-1.5");
  EXPECT_EQ(expand_load_statement("copy {table} from '{path}' ({table})", "item", "/d/item.csv"),
            "copy item from '/d/item.csv' (item)");
}

TEST(Schema, HeadersAreDatagensAndTheDdlIsPlain) {
  EXPECT_EQ(header_line(*find_table("new_orders")), "no_o_id,no_d_id,no_w_id");
  EXPECT_EQ(create_table_statement(*find_table("new_orders")),
            "create table new_orders (no_o_id integer, no_d_id integer, no_w_id integer, "
            "primary key (no_w_id, no_d_id, no_o_id))");
  EXPECT_EQ(tpcc_tables().size(), 9u);
}

}  // namespace
}  // namespace tpcc
