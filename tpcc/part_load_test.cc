// The load at scale: --schema-only, then loaders of parts filling the tables together (from the
// whole files, or from each part's own), the check after it; a bulk load trimmed to the
// warehouses asked for; and the file read in pieces, never whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "tpcc/consistency_check.h"
#include "tpcc/csv_file.h"
#include "tpcc/loader.h"
#include "tpcc/run.h"
#include "tpcc/schema.h"
#include "tpcc/testing/loaded_server.h"

namespace tpcc {
namespace {

// Three warehouses of the small subset: 1,000 items, 100 customers a district, 100 orders.
const PopulationShape SHAPE{3, 1000, 100, 2900};

common::Status load(const LoadedServer& server, LoadOptions options) {
  options.address = server.address();
  if (options.data_dir.empty()) options.data_dir = server.data_dir();
  std::FILE* quiet = std::fopen("/dev/null", "w");
  common::Status loaded = run_load(options, server.rules(), quiet);
  std::fclose(quiet);
  return loaded;
}

// The row counts of every table, as "table=count " pairs.
std::string counts(LoadedServer& server) {
  std::string text;
  for (const char* table : {"warehouse", "district", "customer", "history", "new_orders", "orders",
                            "order_line", "item", "stock", "tpcc_baseline", "tpcc_scale"}) {
    text +=
        std::string(table) + "=" + server.value(std::string("select count(*) from ") + table) + " ";
  }
  return text;
}

const char* const WHOLE_COUNTS =
    "warehouse=3 district=30 customer=3000 history=3000 new_orders=3000 orders=3000 "
    "order_line=30000 item=1000 stock=3000 tpcc_baseline=33 tpcc_scale=1 ";

// Loads parts (numbers of 1..3, at once on their threads) into tables made by --schema-only.
std::string load_parts(LoadedServer& server, const std::vector<int>& parts) {
  LoadOptions schema;
  schema.schema_only = true;
  common::Status made = load(server, schema);
  if (!made.ok()) return made.message();
  std::vector<common::Status> results(parts.size());
  std::vector<std::thread> loaders;
  for (size_t i = 0; i < parts.size(); ++i) {
    loaders.emplace_back([&, i] {
      LoadOptions options;
      options.warehouses = 3;
      options.part = parts[i];
      options.parts = 3;
      options.jobs = 2;
      options.batch_rows = 97;
      results[i] = load(server, options);
    });
  }
  for (std::thread& loader : loaders) loader.join();
  for (const common::Status& result : results) {
    if (!result.ok()) return result.message();
  }
  return counts(server);
}

// The check's verdict on warehouses 1..3: "PASSED", "FAILED", or why it could not run; report
// gets its lines.
std::string check_verdict(LoadedServer& server, std::string* report = nullptr) {
  std::unique_ptr<Session> session = server.connect();
  CheckResult result;
  common::Status checked = run_check(*session, SqlMode::STANDARD, 3, result);
  if (!checked.ok()) return checked.message();
  if (report != nullptr) *report = result.report();
  return result.passed() ? "PASSED" : "FAILED";
}

TEST(PartLoad, PartsFillTheTablesAsOneLoadDoes) {
  LoadedServer whole(SHAPE);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(counts(whole), WHOLE_COUNTS);

  LoadedServer parted(SHAPE, false);
  ASSERT_TRUE(parted.ok()) << parted.error();
  EXPECT_EQ(load_parts(parted, {1, 2, 3}), WHOLE_COUNTS);
  std::string report;
  EXPECT_EQ(check_verdict(parted, &report), "PASSED");
  EXPECT_EQ(report.find("NOT CHECKED"), std::string::npos) << report;
  // The same rows, not only as many.
  for (const char* query :
       {"select sum(s_quantity) from stock", "select sum(ol_i_id) from order_line",
        "select max(c_last) from customer", "select sum(ytd) from tpcc_baseline",
        "select items || '/' || customers from tpcc_scale",
        // The start state: each part recorded its own warehouses'.
        "select count(*) || '/' || sum(next_o_id) || '/' || sum(first_new_o_id) || '/' || "
        "sum(history) || '/' || sum(delivered) from tpcc_start_district",
        "select count(*) || '/' || sum(balance) || '/' || sum(delivery_cnt) || '/' || sum(history) "
        "from tpcc_start_customer",
        "select count(*) || '/' || sum(quantity) || '/' || sum(order_cnt) from tpcc_start_stock"}) {
    EXPECT_EQ(parted.value(query), whole.value(query)) << query;
  }
  EXPECT_EQ(parted.value("select count(*) from tpcc_start_district"), "33");
  EXPECT_EQ(parted.value("select count(*) from tpcc_start_stock"), "3000");

  // Runs of the three parts change the tables; the check holds them to the parts' start state.
  for (int part = 1; part <= 3; ++part) {
    RunOptions options;
    options.address = parted.address();
    options.terminals = 2;
    options.duration_s = 0.5;
    options.part = part;
    options.parts = 3;
    Summary summary;
    Scale scale;
    common::Status ran = run_benchmark(options, WAREHOUSES_NOT_GIVEN, parted.rules(),
                                       parted.reader(), nullptr, summary, scale);
    ASSERT_TRUE(ran.ok()) << ran.message();
    EXPECT_GT(summary.tx[0].count, 0) << part;
  }
  EXPECT_NE(parted.value("select sum(s_order_cnt) from stock"),
            whole.value("select sum(s_order_cnt) from stock"));
  EXPECT_EQ(check_verdict(parted, &report), "PASSED") << report;
  EXPECT_EQ(report.find("NOT CHECKED"), std::string::npos) << report;
  EXPECT_EQ(parted.value("select count(*) from sqlite_master where name = 'customer_last'"), "1");
}

// Without part 2 the tables lack warehouse 2, which the check finds.
TEST(PartLoad, AMissingPartFailsTheCheck) {
  LoadedServer parted(SHAPE, false);
  ASSERT_TRUE(parted.ok()) << parted.error();
  EXPECT_EQ(load_parts(parted, {1, 3}),
            "warehouse=2 district=20 customer=2000 history=2000 new_orders=2000 orders=2000 "
            "order_line=20000 item=1000 stock=2000 tpcc_baseline=22 tpcc_scale=1 ");
  std::string report;
  EXPECT_EQ(check_verdict(parted, &report), "FAILED");
  EXPECT_EQ(report.rfind("condition 1 (W_YTD increase = sum of D_YTD increases): FAILED in "
                         "warehouse 2; first: warehouse 2: no warehouse row\n",
                         0),
            0u)
      << report;
}

// A part's own directory (datagen --part) holds no item.csv after part 1: the load does not ask
// for it.
TEST(PartLoad, PartsAfterTheFirstNeedNoItemFile) {
  LoadedServer server(SHAPE, false);
  ASSERT_TRUE(server.ok()) << server.error();
  LoadOptions schema;
  schema.schema_only = true;
  ASSERT_TRUE(load(server, schema).ok());
  ASSERT_EQ(std::remove((server.data_dir() + "/item.csv").c_str()), 0);
  LoadOptions part;
  part.warehouses = 3;
  part.part = 2;
  part.parts = 3;
  common::Status loaded = load(server, part);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(server.value("select count(*) from item"), "0");
  EXPECT_EQ(server.value("select min(s_w_id) || '-' || max(s_w_id) from stock"), "2-2");
  EXPECT_EQ(server.value("select count(*) from tpcc_scale"), "0");  // part 1 records the scale
  part.part = 1;
  loaded = load(server, part);
  EXPECT_NE(loaded.message().find("table item: cannot read "), std::string::npos)
      << loaded.message();
}

// A bulk statement loads whole files; rows of other warehouses are then deleted. Here the
// schema file itself puts in two warehouses' rows and the statement adds nothing.
TEST(PartLoad, ABulkLoadKeepsOnlyTheWarehousesAskedFor) {
  LoadedServer server(SHAPE, false);
  ASSERT_TRUE(server.ok()) << server.error();
  std::string schema_file = server.data_dir() + "/schema.sql";
  {
    std::ofstream schema(schema_file);
    for (const TableSchema& table : tpcc_tables()) schema << create_table_statement(table) << ";\n";
    schema << "insert into warehouse (w_id) values (1), (2), (3);\n"
              "insert into stock (s_i_id, s_w_id) values (1, 1), (1, 2), (2, 2), (1, 3);\n";
  }
  LoadOptions options;
  options.schema_file = schema_file;
  options.load_statement = "select '{table}'";
  options.warehouses = 2;
  common::Status loaded = load(server, options);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(server.rows("select w_id from warehouse order by w_id"), "1\n2\n");
  EXPECT_EQ(server.value("select count(*) from stock"), "3");
  // The start state is read from the files, of the warehouses asked for only.
  EXPECT_EQ(server.value("select count(*) || '/' || min(w_id) || '/' || max(w_id) from "
                         "tpcc_start_stock"),
            "2000/1/2");
  EXPECT_EQ(server.value("select count(*) from tpcc_start_district"), "22");
  EXPECT_EQ(server.value("select count(*) from tpcc_start_customer"), "2000");

  // A part cannot delete what is not its own: the others load the same tables.
  options.part = 2;
  options.parts = 3;
  options.warehouses = 3;
  options.schema_file.clear();
  loaded = load(server, options);
  EXPECT_NE(loaded.message().find("holds other warehouses than part 2/3 (2 to 2)"),
            std::string::npos)
      << loaded.message();
}

// The run and the check find the warehouses of a server that holds more than one reply can
// carry (refserver cuts a reply at 8,191 bytes: about 1,600 warehouse numbers).
TEST(PartLoad, TheScaleIsReadAtThousandsOfWarehouses) {
  LoadedServer server(SHAPE, false);
  ASSERT_TRUE(server.ok()) << server.error();
  std::unique_ptr<Session> session = server.connect();
  ASSERT_TRUE(session->execute("create table warehouse (w_id integer primary key)").ok());
  for (int low = 0; low < 2500; low += 500) {
    std::string insert = "insert into warehouse values ";
    for (int w = low + 1; w <= low + 500; ++w)
      insert += (w > low + 1 ? ",(" : "(") + std::to_string(w) + ")";
    common::Status inserted = session->execute(insert);
    ASSERT_TRUE(inserted.ok()) << inserted.message();
  }
  // All of them in one reply: cut, which leaves no rows to go on from (not an error reply).
  common::Result<std::vector<Row>> rows = session->query("select w_id from warehouse");
  ASSERT_FALSE(rows.ok());
  EXPECT_FALSE(rows.status().is_refused()) << rows.status().message();
  Scale scale;
  common::Status read = read_scale(*session, scale);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(scale.warehouses, 2500);
}

// Lines are read within a range and continue to their end; the ranges of a file, one after
// another, give every line once.
TEST(CsvFile, RangesGiveEveryLineOnce) {
  test_support::TempDir dir;
  std::string path = dir.file("t.csv");
  std::string text = "a,b\n";
  for (int i = 1; i <= 500; ++i) text += std::to_string(i) + "," + std::string(i % 37, 'x') + "\n";
  std::ofstream(path) << text;
  CsvFile file;
  ASSERT_TRUE(file.open(path).ok());
  EXPECT_EQ(file.first_line(), "a,b");
  EXPECT_EQ(file.data_start(), 4u);
  for (size_t piece : {1u, 7u, 64u, 5000u}) {
    std::string joined;
    std::string buffer;
    for (size_t begin = file.data_start(); begin < file.size(); begin += piece) {
      size_t first = 0;
      ASSERT_TRUE(file.read_lines(begin, begin + piece, buffer, first).ok());
      if (!buffer.empty()) {
        EXPECT_EQ(text.compare(first, buffer.size(), buffer), 0) << piece << " at " << first;
      }
      joined += buffer;
    }
    EXPECT_EQ(joined, text.substr(4)) << piece;
  }
  int lines = 0;
  ASSERT_TRUE(file.for_each_line([&](std::string_view) { return ++lines, true; }).ok());
  EXPECT_EQ(lines, 500);
  EXPECT_EQ(file.line_number_at(text.find("\n250,")), 250);
}

}  // namespace
}  // namespace tpcc
