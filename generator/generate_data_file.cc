/*
 * Runs the nine writers one after another on a single random sequence, seeded once at the start.
 * Each writer begins where the one before it stopped, so the order of the calls decides the
 * content of the files.
 */
#include "generator/generate_data_file.h"

#include "generator/random.h"
#include "generator/table_catalog.h"

namespace {

// Writes one table and reports its failure; returns whether it was written in full.
template <typename Writer>
bool generate_table(const std::string& directory, Table which) {
  Writer table;
  table.generate_data_csv(directory + info_of(which).file_name);
  // generate_data_csv returns nothing; a failure is kept in output_file until it is asked for
  // here.
  return table.output_file.report();
}

}  // namespace

int generate_all_tables(const std::string& directory) {
  RandomGenerator::init();
  bool ok = true;
  // &= always evaluates the call, whereas && would skip the remaining tables after a failure.
  ok &= generate_table<Warehouse>(directory, Table::WAREHOUSE);
  ok &= generate_table<District>(directory, Table::DISTRICT);
  ok &= generate_table<Customer>(directory, Table::CUSTOMER);
  ok &= generate_table<History>(directory, Table::HISTORY);
  ok &= generate_table<NewOrders>(directory, Table::NEW_ORDERS);
  ok &= generate_table<Orders>(directory, Table::ORDERS);
  ok &= generate_table<OrderLine>(directory, Table::ORDER_LINE);
  ok &= generate_table<Item>(directory, Table::ITEM);
  ok &= generate_table<Stock>(directory, Table::STOCK);
  return ok ? 0 : 1;
}
