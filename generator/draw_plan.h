#pragma once
// Where every block of rows starts in the pseudo-random sequence. Every row of every table makes a
// fixed number of draws, so the position of any block follows from the counts below, and a block
// can be produced on its own once the sequence is positioned there.

#include <cstdint>

#include "generator/scale.h"
#include "generator/table_catalog.h"

namespace generator {

// Draws of one row.
constexpr uint64_t WAREHOUSE_ROW_DRAWS = 84;   // name 10, address 73, tax 1
constexpr uint64_t DISTRICT_ROW_DRAWS = 84;    // as a warehouse row
constexpr uint64_t CUSTOMER_ROW_DRAWS = 158;   // first 16, address 73, phone 16, credit 1,
                                               // discount 2, data 50
constexpr uint64_t NURAND_DRAWS = 2;           // last name of customers above 1000
constexpr uint64_t NURAND_CONSTANT_DRAWS = 3;  // once, on the first NURand call of the run
constexpr uint64_t HISTORY_ROW_DRAWS = 24;
constexpr uint64_t ORDERS_PERMUTATION_DRAWS = CUSTOMERS_PER_DISTRICT;  // per district
constexpr uint64_t ORDER_CARRIER_DRAWS = 1;                            // orders below 2101
constexpr uint64_t ORDER_LINE_ROW_DRAWS = 25;                          // item 1, dist info 24
constexpr uint64_t ITEM_ROW_DRAWS = 77;                                // 1 + 24 + 2 + 50
constexpr uint64_t STOCK_ROW_DRAWS = 291;                              // 1 + 10 * 24 + 50

// The functions below take the number of warehouses of the run (w_id 1..warehouses, at least 1):
// a run of any size makes the same rows per warehouse with the same draws, in the same table
// order, so only where each table starts depends on it.

// Draws of the whole table.
uint64_t table_draws(Table table, int warehouses = WAREHOUSES);
// Draws made by all tables before it in the run.
uint64_t table_start(Table table, int warehouses = WAREHOUSES);
// Draws of the whole run.
uint64_t run_draws(int warehouses = WAREHOUSES);

// Position of the first draw of a block of rows:
// - warehouse: warehouse `first` (w_id ignored);
// - district: the rows of warehouse w_id (first ignored);
// - customer, history, new_orders, orders, order_line: district `first` of warehouse w_id;
// - item: item `first` (w_id ignored); stock: item `first` of warehouse w_id.
uint64_t block_start(Table table, int w_id, int first, int warehouses = WAREHOUSES);

// Positions this thread's sequence at block_start(table, w_id, first, warehouses), with NURand's
// constants as a sequential run of that many warehouses has them there, so that the block's rows
// come out as in that run.
void position_sequence(Table table, int w_id, int first, int warehouses = WAREHOUSES);

}  // namespace generator
