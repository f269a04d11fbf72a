#pragma once
// The nine tables: their names in the code, the order of the run, their file names and header
// lines. Everything that goes over all tables goes over TABLES.

#include <cstdint>

#include "generator/customer.h"
#include "generator/district.h"
#include "generator/history.h"
#include "generator/item.h"
#include "generator/new_orders.h"
#include "generator/order_line.h"
#include "generator/orders.h"
#include "generator/stock.h"
#include "generator/warehouse.h"

namespace generator {

// The tables in the order of the run: each one's draws follow those of the tables before it.
enum class Table {
  WAREHOUSE,
  DISTRICT,
  CUSTOMER,
  HISTORY,
  NEW_ORDERS,
  ORDERS,
  ORDER_LINE,
  ITEM,
  STOCK
};
constexpr int TABLE_COUNT = 9;
static_assert(static_cast<int>(Table::STOCK) + 1 == TABLE_COUNT, "TABLE_COUNT counts every table");

struct TableInfo {
  Table table;
  const char* file_name;
  const char* header;
  // The size of the complete file, header included. Every run makes rows of the same lengths
  // (stamps have a fixed width), so it is known in advance; the full test checks it.
  int64_t file_size;
};

inline constexpr TableInfo TABLES[TABLE_COUNT] = {
    {Table::WAREHOUSE, "warehouse.csv", Warehouse::HEADER, 5'231},
    {Table::DISTRICT, "district.csv", District::HEADER, 55'279},
    {Table::CUSTOMER, "customer.csv", Customer::HEADER, 352'726'598},
    {Table::HISTORY, "history.csv", History::HEADER, 96'706'562},
    {Table::NEW_ORDERS, "new_orders.csv", NewOrders::HEADER, 4'464'024},
    {Table::ORDERS, "orders.csv", Orders::HEADER, 61'878'342},
    {Table::ORDER_LINE, "order_line.csv", OrderLine::HEADER, 1'070'400'197},
    {Table::ITEM, "item.csv", Item::HEADER, 9'418'216},
    {Table::STOCK, "stock.csv", Stock::HEADER, 1'603'599'965},
};

// TABLES[i] describes the table numbered i, so TABLES[static_cast<int>(table)] is its entry.
constexpr bool tables_follow_the_enum() {
  for (int i = 0; i < TABLE_COUNT; ++i) {
    if (static_cast<int>(TABLES[i].table) != i) return false;
  }
  return true;
}
static_assert(tables_follow_the_enum(), "TABLES lists the tables in the order of the enum");

// The catalog entry of table.
constexpr const TableInfo& info_of(Table table) { return TABLES[static_cast<int>(table)]; }

}  // namespace generator
