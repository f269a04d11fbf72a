/*
 * Works out by arithmetic how many random draws precede a block of rows in the sequential run, so
 * that the block can be made on its own with the same values. Draws per row add up to draws per
 * district and per table, block_start adds what lies before the block, and position_sequence
 * resets the generator and skips there. The counts must match what the table writers draw: one
 * extra draw in a writer would shift everything after it.
 */
#include "generator/draw_plan.h"

#include "generator/random.h"

namespace generator {

namespace {

uint64_t districts_of(int warehouses) {
  return static_cast<uint64_t>(warehouses) * DISTRICTS_PER_WAREHOUSE;
}

// Draws of one district of a table written district by district (customer's without the
// NURand constants).
uint64_t district_draws(Table table) {
  switch (table) {
    case Table::CUSTOMER:
      // The first 1000 rows of a district take no NURAND_DRAWS, which is why the constants are
      // first needed at row 1001.
      return CUSTOMERS_PER_DISTRICT * CUSTOMER_ROW_DRAWS +
             (CUSTOMERS_PER_DISTRICT - 1000) * NURAND_DRAWS;
    case Table::HISTORY:
      return CUSTOMERS_PER_DISTRICT * HISTORY_ROW_DRAWS;
    case Table::ORDERS:
      return ORDERS_PERMUTATION_DRAWS + (FIRST_NEW_ORDER - 1) * ORDER_CARRIER_DRAWS;
    case Table::ORDER_LINE:
      return static_cast<uint64_t>(ORDERS_PER_DISTRICT) * LINES_PER_ORDER * ORDER_LINE_ROW_DRAWS;
    default:
      return 0;
  }
}

// Where NURand's constants are drawn: row 1001 of district 1 of warehouse 1, after its first name.
constexpr uint64_t NURAND_CONSTANTS_OFFSET = 1000 * CUSTOMER_ROW_DRAWS + 16;

}  // namespace

uint64_t table_draws(Table table, int warehouses) {
  const uint64_t DISTRICTS = districts_of(warehouses);
  switch (table) {
    case Table::WAREHOUSE:
      return static_cast<uint64_t>(warehouses) * WAREHOUSE_ROW_DRAWS;
    case Table::DISTRICT:
      return DISTRICTS * DISTRICT_ROW_DRAWS;
    case Table::CUSTOMER:
      // Added once for the table, not per district, since the constants are drawn a single time in
      // a run.
      return DISTRICTS * district_draws(table) + NURAND_CONSTANT_DRAWS;
    case Table::HISTORY:
    case Table::ORDERS:
    case Table::ORDER_LINE:
      return DISTRICTS * district_draws(table);
    case Table::NEW_ORDERS:
      return 0;
    case Table::ITEM:
      return ITEMS * ITEM_ROW_DRAWS;
    case Table::STOCK:
      return static_cast<uint64_t>(warehouses) * ITEMS * STOCK_ROW_DRAWS;
  }
  return 0;
}

// Sums the tables with smaller enum values, so those values must follow the order in which the
// tables are drawn.
uint64_t table_start(Table table, int warehouses) {
  uint64_t start = 0;
  for (int t = 0; t < static_cast<int>(table); ++t) {
    start += table_draws(static_cast<Table>(t), warehouses);
  }
  return start;
}

uint64_t run_draws(int warehouses) {
  return table_start(Table::STOCK, warehouses) + table_draws(Table::STOCK, warehouses);
}

// first counts from 1: a row for warehouse, item and stock, a district for the tables written by
// district. warehouses must be the size of the whole population even when only a part is written,
// as it moves the table starts.
uint64_t block_start(Table table, int w_id, int first, int warehouses) {
  uint64_t start = table_start(table, warehouses);
  uint64_t warehouses_before = static_cast<uint64_t>(w_id - 1);
  switch (table) {
    case Table::WAREHOUSE:
      return start + static_cast<uint64_t>(first - 1) * WAREHOUSE_ROW_DRAWS;
    case Table::NEW_ORDERS:
      return start;
    case Table::DISTRICT:
      return start + warehouses_before * DISTRICTS_PER_WAREHOUSE * DISTRICT_ROW_DRAWS;
    case Table::ITEM:
      return start + static_cast<uint64_t>(first - 1) * ITEM_ROW_DRAWS;
    case Table::STOCK:
      return start +
             (warehouses_before * ITEMS + static_cast<uint64_t>(first - 1)) * STOCK_ROW_DRAWS;
    case Table::CUSTOMER:
    case Table::HISTORY:
    case Table::ORDERS:
    case Table::ORDER_LINE: {
      uint64_t districts_before = warehouses_before * DISTRICTS_PER_WAREHOUSE + (first - 1);
      start += districts_before * district_draws(table);
      // The constants are drawn inside the very first district, so later blocks start after them.
      // Warehouse 2, district 3 has 1 * 10 + 2 = 12 districts before it and gets them added once.
      if (table == Table::CUSTOMER && districts_before > 0) start += NURAND_CONSTANT_DRAWS;
      return start;
    }
  }
  return start;
}

void position_sequence(Table table, int w_id, int first, int warehouses) {
  uint64_t target = block_start(table, w_id, first, warehouses);
  uint64_t constants_at = table_start(Table::CUSTOMER, warehouses) + NURAND_CONSTANTS_OFFSET;
  RandomGenerator::init();
  // Skipping straight to the target would reach the right position but leave the constants
  // undrawn. They are drawn at their own offset instead, and the remaining skip is measured from
  // the position that drawing leaves.
  if (target > constants_at) {
    RandomSequence& sequence = RandomGenerator::sequence();
    sequence.skip(constants_at);
    RandomGenerator::draw_nurand_constants();
    sequence.skip(target - sequence.position());
  } else {
    RandomGenerator::sequence().skip(target);
  }
}

}  // namespace generator
