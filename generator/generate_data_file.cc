#include "generator/generate_data_file.h"

#include <cstdio>
#include <cstring>

#include "generator/random.h"

namespace {

// Writes one table and reports its failure; returns whether it was written in full.
template <typename Table>
bool generate_table(const std::string& directory, const char* file_name) {
  Table table;
  std::string path = directory + file_name;
  table.generate_data_csv(path);
  if (table.output_status.ok()) return true;
  std::fprintf(stderr, "datagen: cannot write %s: %s\n", path.c_str(),
               std::strerror(table.output_status.error));
  return false;
}

}  // namespace

int generate_all_tables(const std::string& directory) {
  RandomGenerator::init();
  bool ok = true;
  ok &= generate_table<Warehouse>(directory, "warehouse.csv");
  ok &= generate_table<District>(directory, "district.csv");
  ok &= generate_table<Customer>(directory, "customer.csv");
  ok &= generate_table<History>(directory, "history.csv");
  ok &= generate_table<NewOrders>(directory, "new_orders.csv");
  ok &= generate_table<Orders>(directory, "orders.csv");
  ok &= generate_table<OrderLine>(directory, "order_line.csv");
  ok &= generate_table<Item>(directory, "item.csv");
  ok &= generate_table<Stock>(directory, "stock.csv");
  return ok ? 0 : 1;
}
