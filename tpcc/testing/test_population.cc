/*
 * Writes a shape's table files into a test's directory, generating them at most once per cache
 * directory. generate_population lists each table with the function that makes its rows and the
 * filter that thins them, and write_table runs one such entry through memory into a file.
 * write_population puts the result under a name built from the shape and copies from there. The
 * first Status that is not ok ends the work and is handed up unchanged.
 */
#include "tpcc/testing/test_population.h"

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
  // Column 0 skips nothing and reads the number at the start of the line, the only column the
  // filters here ask for.
  for (int i = 0; i < column; ++i) line = std::strchr(line, ',') + 1;
  return std::atol(line);
}

// Writes the header of table and the lines of rows that keep accepts into dir.
common::Status write_table(const std::string& dir, generator::Table table,
                           const std::function<void(generator::LineBuffer&)>& rows,
                           const std::function<bool(const char*)>& keep) {
  generator::MemorySink sink;
  {
    // The buffer is destroyed at the end of this block, before the sink's text is read.
    generator::LineBuffer out(sink);
    rows(out);
  }
  const std::string path = dir + "/" + generator::info_of(table).file_name;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return common::Status::failure("cannot write " + path);
  std::fprintf(file, "%s\n", generator::info_of(table).header);
  size_t start = 0;
  const std::string& text = sink.bytes;
  while (start < text.size()) {
    // end is the newline's position and is left out of line; fprintf puts one back for the lines
    // that are kept.
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    if (keep(line.c_str())) std::fprintf(file, "%s\n", line.c_str());
    start = end + 1;
  }
  // Closing writes out what is still buffered, so a late write error is caught here.
  if (std::fclose(file) != 0) return common::Status::failure("cannot write " + path);
  return common::Status();
}

}  // namespace

// Writes the files of shape into dir through datagen's table writers, in datagen's order (the
// writers draw from one sequence).
common::Status generate_population(const std::string& dir, const PopulationShape& shape) {
  using generator::LineBuffer;
  using generator::Table;
  generator::RandomGenerator::init();
  const int W = shape.warehouses;
  // Wraps a function for one warehouse so that it fits Written::rows, which takes only the buffer;
  // warehouses come out in ascending order from 1.
  auto per_warehouse = [W](auto write) {
    return [W, write](LineBuffer& out) {
      for (int w = 1; w <= W; ++w) write(out, w);
    };
  };
  // The lambdas below hold these writers by reference, so they must live until the loop over
  // tables is done.
  generator::Warehouse warehouse;
  generator::District district;
  generator::Customer customer;
  generator::History history;
  generator::NewOrders new_orders;
  generator::Orders orders;
  generator::OrderLine order_line;
  generator::Item item;
  generator::Stock stock;
  auto all = [](const char*) { return true; };
  auto customer_kept = [&shape](const char* line) { return field(line, 0) <= shape.customers; };
  // Strictly above: orders_after 2900 keeps 2901 and later. Orders, their lines and their new
  // orders share this filter, so no line is left without its order.
  auto order_kept = [&shape](const char* line) { return field(line, 0) > shape.orders_after; };
  // std::function lets lambdas of different types stand in one array.
  struct Written {
    Table table;
    std::function<void(LineBuffer&)> rows;
    std::function<bool(const char*)> keep;
  };
  // Building the array draws no random numbers; rows are made only when the loop below calls them.
  // The order of the entries is therefore the order of the draws and must stay.
  const Written tables[] = {
      {Table::WAREHOUSE, [&](LineBuffer& out) { warehouse.write_rows(out); },
       [W](const char* line) { return field(line, 0) <= W; }},
      {Table::DISTRICT, per_warehouse([&](LineBuffer& out, int w) { district.write_rows(out, w); }),
       all},
      {Table::CUSTOMER, per_warehouse([&](LineBuffer& out, int w) { customer.write_rows(out, w); }),
       customer_kept},
      {Table::HISTORY, per_warehouse([&](LineBuffer& out, int w) { history.write_rows(out, w); }),
       customer_kept},
      {Table::NEW_ORDERS,
       per_warehouse([&](LineBuffer& out, int w) { new_orders.write_rows(out, w); }), order_kept},
      {Table::ORDERS, per_warehouse([&](LineBuffer& out, int w) { orders.write_rows(out, w); }),
       order_kept},
      {Table::ORDER_LINE,
       per_warehouse([&](LineBuffer& out, int w) { order_line.write_rows(out, w); }), order_kept},
      {Table::ITEM, [&](LineBuffer& out) { item.write_rows(out, 1, shape.items); }, all},
      {Table::STOCK,
       per_warehouse([&](LineBuffer& out, int w) { stock.write_rows(out, w, 1, shape.items); }),
       all},
  };
  for (const Written& written : tables) {
    common::Status status = write_table(dir, written.table, written.rows, written.keep);
    if (!status.ok()) return status;
  }
  return common::Status();
}

}  // namespace tpcc

namespace tpcc {

common::Status write_population(const std::string& dir, const PopulationShape& shape) {
  // The name holds all four fields of PopulationShape; the default shape gives "1-1000-100-2900".
  // A new field has to be added here too, or different shapes would get the same files.
  std::string cache = std::string(TPCC_TEST_POPULATION_CACHE) + "/" +
                      std::to_string(shape.warehouses) + "-" + std::to_string(shape.items) + "-" +
                      std::to_string(shape.customers) + "-" + std::to_string(shape.orders_after);
  struct stat status {};
  if (stat(cache.c_str(), &status) != 0) {
    // Made aside and renamed into place, so that tests running at once never see half of it.
    mkdir(TPCC_TEST_POPULATION_CACHE, 0755);
    // The process id keeps processes that generate the same shape at once out of each other's
    // files, and the shared parent directory keeps the rename within one file system.
    std::string aside = cache + ".making." + std::to_string(getpid());
    mkdir(aside.c_str(), 0755);
    common::Status generated = generate_population(aside, shape);
    if (!generated.ok()) return generated;
    // Fails when another process has already put its filled directory in place; this copy is then
    // dropped and the other one read. If the cache is absent for another reason, the copying below
    // reports it.
    if (rename(aside.c_str(), cache.c_str()) != 0) {
      for (const generator::TableInfo& table : generator::TABLES) {
        std::remove((aside + "/" + table.file_name).c_str());
      }
      rmdir(aside.c_str());
    }
  }
  for (const generator::TableInfo& table : generator::TABLES) {
    std::ifstream in(cache + "/" + table.file_name, std::ios::binary);
    std::ofstream out(dir + "/" + table.file_name, std::ios::binary);
    out << in.rdbuf();
    // Copying no bytes at all also sets out's failbit, so a file that is absent from the cache
    // ends up here.
    if (!in || !out) {
      return common::Status::failure(std::string("cannot copy ") + table.file_name + " from " +
                                     cache);
    }
  }
  return common::Status();
}

}  // namespace tpcc
