/*
 * Produces the table files of a small TPC-C population for tests. write_population looks for a
 * cache directory named after the shape; when there is none, generate_population runs datagen's
 * writers table by table into a side directory, which is then renamed to the cache name. Each
 * table is formatted in memory, filtered line by line and written below its header. The files are
 * then copied from the cache into the caller's directory. A false return comes with its reason in
 * error.
 */
#include "tpcc/test_population.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "generator/output.h"
#include "generator/random.h"
#include "generator/table_catalog.h"

namespace tpcc {

namespace {

// The value of field number column of a CSV line.
long field(const char* line, int column) {
  // Each step moves past one comma: for column 1 of "7,42,x" the pointer ends at "42,x". The line
  // must hold at least column commas, and a comma inside a quoted field would count too.
  for (int i = 0; i < column; ++i) line = std::strchr(line, ',') + 1;
  // atol stops at the first character that is no digit, so the rest of the line need not be cut
  // off: "42,x" gives 42.
  return std::atol(line);
}

// Writes header and the lines of rows that keep accepts into path.
bool write_table(const std::string& path, const char* header,
                 const std::function<void(generator::LineBuffer&)>& rows,
                 const std::function<bool(const char*)>& keep, std::string& error) {
  generator::MemorySink sink;
  {
    // The inner block ends the buffer's life before sink.bytes is read, so no row can still be
    // waiting in it.
    generator::LineBuffer out(sink);
    rows(out);
  }
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "cannot write " + path;
    return false;
  }
  std::fprintf(file, "%s\n", header);
  size_t start = 0;
  const std::string& text = sink.bytes;
  // For "1,a\n2,b\n" the first line is bytes 0 to 2 and start becomes 4; after the second line
  // start is 8, the size, and the loop ends. The text has to end in a newline for this to hold.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    if (keep(line.c_str())) std::fprintf(file, "%s\n", line.c_str());
    start = end + 1;
  }
  // Output is buffered, so a full disk may show only when fclose writes out the rest.
  if (std::fclose(file) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

// Writes the files of shape into dir through datagen's table writers.
bool generate_population(const std::string& dir, const PopulationShape& shape, std::string& error) {
  // Comes before the first writer draws. The writers share one random sequence, so changing the
  // order of the tables below would change their rows.
  generator::RandomGenerator::init();
  const int W = shape.warehouses;
  auto path = [&](generator::Table table) { return dir + "/" + generator::info_of(table).file_name; };
  auto header = [](generator::Table table) { return generator::info_of(table).header; };
  // Turns a writer of one warehouse into a writer of the whole table: with W = 2 it calls
  // write(out, 1), then write(out, 2). W and write are held by value because the returned function
  // outlives this call.
  auto per_warehouse = [W](auto write) {
    return [W, write](generator::LineBuffer& out) {
      for (int w = 1; w <= W; ++w) write(out, w);
    };
  };
  generator::Warehouse warehouse;
  generator::District district;
  generator::Customer customer;
  generator::History history;
  generator::NewOrders new_orders;
  generator::Orders orders;
  generator::OrderLine order_line;
  generator::Item item;
  generator::Stock stock;
  // The bound itself is dropped: with orders_after 2900, order 2900 goes and 2901 stays. column is
  // captured by value since it is gone by the time the filter runs.
  auto order_kept = [&](int column) {
    return [&shape, column](const char* line) { return field(line, column) > shape.orders_after; };
  };
  // The chain stops at the first table that fails, leaving that table's reason in error.
  // Warehouses, customers, history and orders are generated beyond the shape and cut by their
  // filters; items and stock are limited by the range given to the writer.
  return write_table(
             path(generator::Table::WAREHOUSE), header(generator::Table::WAREHOUSE),
             [&](generator::LineBuffer& out) { warehouse.write_rows(out); },
             [W](const char* line) { return field(line, 0) <= W; }, error) &&
         write_table(
             path(generator::Table::DISTRICT), header(generator::Table::DISTRICT),
             per_warehouse([&](generator::LineBuffer& out, int w) { district.write_rows(out, w); }),
             [](const char*) { return true; }, error) &&
         write_table(
             path(generator::Table::CUSTOMER), header(generator::Table::CUSTOMER),
             per_warehouse([&](generator::LineBuffer& out, int w) { customer.write_rows(out, w); }),
             [&](const char* line) { return field(line, 0) <= shape.customers; }, error) &&
         write_table(
             path(generator::Table::HISTORY), header(generator::Table::HISTORY),
             per_warehouse([&](generator::LineBuffer& out, int w) { history.write_rows(out, w); }),
             [&](const char* line) { return field(line, 0) <= shape.customers; }, error) &&
         write_table(path(generator::Table::NEW_ORDERS), header(generator::Table::NEW_ORDERS),
                     per_warehouse([&](generator::LineBuffer& out, int w) { new_orders.write_rows(out, w); }),
                     order_kept(0), error) &&
         write_table(path(generator::Table::ORDERS), header(generator::Table::ORDERS),
                     per_warehouse([&](generator::LineBuffer& out, int w) { orders.write_rows(out, w); }),
                     order_kept(0), error) &&
         write_table(path(generator::Table::ORDER_LINE), header(generator::Table::ORDER_LINE),
                     per_warehouse([&](generator::LineBuffer& out, int w) { order_line.write_rows(out, w); }),
                     order_kept(0), error) &&
         write_table(
             path(generator::Table::ITEM), header(generator::Table::ITEM),
             [&](generator::LineBuffer& out) { item.write_rows(out, 1, shape.items); },
             [](const char*) { return true; }, error) &&
         write_table(
             path(generator::Table::STOCK), header(generator::Table::STOCK), per_warehouse([&](generator::LineBuffer& out, int w) {
               // The same item range as the item table's, so that stock rows and items match.
               stock.write_rows(out, w, 1, shape.items);
             }),
             [](const char*) { return true; }, error);
}

}  // namespace tpcc

namespace tpcc {

bool write_population(const std::string& dir, const PopulationShape& shape, std::string& error) {
  // Each number that changes the rows must be part of this name, or two shapes would share files:
  // 1 warehouse, 1000 items, 100 customers and orders after 2900 give "1-1000-100-2900".
  std::string cache = std::string(TPCC_TEST_POPULATION_CACHE) + "/" +
                      std::to_string(shape.warehouses) + "-" + std::to_string(shape.items) + "-" +
                      std::to_string(shape.customers) + "-" + std::to_string(shape.orders_after);
  struct stat status {};
  // Existence alone decides; after a change to the writers the cached directory has to be deleted
  // for new rows to appear.
  if (stat(cache.c_str(), &status) != 0) {
    // Made aside and renamed into place, so that tests running at once never see half of it.
    mkdir(TPCC_TEST_POPULATION_CACHE, 0755);
    std::string aside = cache + ".making." + std::to_string(getpid());
    mkdir(aside.c_str(), 0755);
    if (!generate_population(aside, shape, error)) return false;
    // Renaming onto a directory that already has files fails, as when another process finished
    // first. Its copy is then used and this one removed, files first because rmdir takes only an
    // empty directory.
    if (rename(aside.c_str(), cache.c_str()) != 0) {
      for (const generator::TableInfo& table : generator::TABLES) std::remove((aside + "/" + table.file_name).c_str());
      rmdir(aside.c_str());
    }
  }
  for (const generator::TableInfo& table : generator::TABLES) {
    std::ifstream in(cache + "/" + table.file_name, std::ios::binary);
    std::ofstream out(dir + "/" + table.file_name, std::ios::binary);
    // Inserting a stream buffer that yields no bytes sets out's failbit, so an absent or empty
    // source is reported below; the header line keeps even a table without rows from being empty.
    out << in.rdbuf();
    if (!in || !out) {
      error = std::string("cannot copy ") + table.file_name + " from " + cache;
      return false;
    }
  }
  return true;
}

}  // namespace tpcc
