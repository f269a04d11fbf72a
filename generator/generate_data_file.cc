#include "generator/generate_data_file.h"

#include "generator/random.h"
#include "generator/table_catalog.h"
#include "generator/table_file.h"

namespace {

// Writes one table and reports its failure; returns whether it was written in full.
template <typename Writer>
bool generate_table(const std::string& directory, Table which) {
  Writer table;
  std::string path = directory + TABLES[static_cast<int>(which)].file_name;
  table.generate_data_csv(path);
  if (table.output_status.ok()) return true;
  report_write_failure(path, table.output_status.error);
  return false;
}

}  // namespace

int generate_all_tables(const std::string& directory) {
  RandomGenerator::init();
  bool ok = true;
  ok &= generate_table<Warehouse>(directory, Table::warehouse);
  ok &= generate_table<District>(directory, Table::district);
  ok &= generate_table<Customer>(directory, Table::customer);
  ok &= generate_table<History>(directory, Table::history);
  ok &= generate_table<NewOrders>(directory, Table::new_orders);
  ok &= generate_table<Orders>(directory, Table::orders);
  ok &= generate_table<OrderLine>(directory, Table::order_line);
  ok &= generate_table<Item>(directory, Table::item);
  ok &= generate_table<Stock>(directory, Table::stock);
  return ok ? 0 : 1;
}
