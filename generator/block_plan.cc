/*
 * Cuts each table into blocks and writes any one of them by itself. blocks_of lists a table's
 * blocks by rising warehouse and then by rising first row, and write_block turns one block into
 * rows. A block carries everything its rows depend on, including the warehouse count of the whole
 * run, so blocks need no shared state and can be made in any order.
 */
#include "generator/block_plan.h"

#include "generator/table_catalog.h"

namespace generator {

std::vector<Block> blocks_of(Table table, const Population& population) {
  std::vector<Block> blocks;
  const int n = population.warehouses;
  const int first_w = population.first_w;
  const int last_w = population.last_w;
  switch (table) {
    case Table::WAREHOUSE:
      blocks.push_back({table, 0, first_w, last_w, n});
      break;
    case Table::DISTRICT:
      // One block holds all districts of a warehouse; write_block passes no district range on, and
      // the first of 1 serves only to position the sequence.
      for (int w_id = first_w; w_id <= last_w; ++w_id) blocks.push_back({table, w_id, 1, 1, n});
      break;
    case Table::ITEM:
      if (!population.items) break;
      for (int first = 1; first <= ITEMS; first += ITEMS_PER_BLOCK) {
        // The ranges run 1..10000, 10001..20000 and so on. ITEMS must be a multiple of
        // ITEMS_PER_BLOCK, or the last block would reach beyond it.
        blocks.push_back({table, 0, first, first + ITEMS_PER_BLOCK - 1, n});
      }
      break;
    case Table::STOCK:
      for (int w_id = first_w; w_id <= last_w; ++w_id) {
        for (int first = 1; first <= ITEMS; first += ITEMS_PER_BLOCK) {
          blocks.push_back({table, w_id, first, first + ITEMS_PER_BLOCK - 1, n});
        }
      }
      break;
    // The remaining tables are cut by district, so first and last are the same district.
    default:
      for (int w_id = first_w; w_id <= last_w; ++w_id) {
        for (int d_id = 1; d_id <= DISTRICTS_PER_WAREHOUSE; ++d_id) {
          blocks.push_back({table, w_id, d_id, d_id, n});
        }
      }
      break;
  }
  return blocks;
}

void write_block(const Block& block, LineBuffer& out) {
  // This must come before any row is written: the rows draw from the thread's sequence, which
  // still stands where the thread's previous block left it.
  position_sequence(block.table, block.w_id, block.first, block.warehouses);
  switch (block.table) {
    case Table::WAREHOUSE:
      Warehouse().write_rows(out, block.first, block.last);
      break;
    case Table::DISTRICT:
      District().write_rows(out, block.w_id);
      break;
    case Table::CUSTOMER:
      Customer().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::HISTORY:
      History().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::NEW_ORDERS:
      NewOrders().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::ORDERS:
      Orders().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::ORDER_LINE:
      OrderLine().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::ITEM:
      Item().write_rows(out, block.first, block.last);
      break;
    case Table::STOCK:
      Stock().write_rows(out, block.w_id, block.first, block.last);
      break;
  }
}

}  // namespace generator
