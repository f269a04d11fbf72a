#include "generator/block_plan.h"

#include "generator/table_catalog.h"

std::vector<Block> blocks_of(Table table) {
  std::vector<Block> blocks;
  switch (table) {
    case Table::warehouse:
      blocks.push_back({table, 0, 1, WAREHOUSES});
      break;
    case Table::district:
      for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) blocks.push_back({table, w_id, 1, 1});
      break;
    case Table::item:
      for (int first = 1; first <= ITEMS; first += ITEMS_PER_BLOCK) {
        blocks.push_back({table, 0, first, first + ITEMS_PER_BLOCK - 1});
      }
      break;
    case Table::stock:
      for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) {
        for (int first = 1; first <= ITEMS; first += ITEMS_PER_BLOCK) {
          blocks.push_back({table, w_id, first, first + ITEMS_PER_BLOCK - 1});
        }
      }
      break;
    default:
      for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) {
        for (int d_id = 1; d_id <= DISTRICTS_PER_WAREHOUSE; ++d_id) {
          blocks.push_back({table, w_id, d_id, d_id});
        }
      }
      break;
  }
  return blocks;
}

void write_block(const Block& block, LineBuffer& out) {
  position_sequence(block.table, block.w_id, block.first);
  switch (block.table) {
    case Table::warehouse:
      Warehouse().write_rows(out);
      break;
    case Table::district:
      District().write_rows(out, block.w_id);
      break;
    case Table::customer:
      Customer().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::history:
      History().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::new_orders:
      NewOrders().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::orders:
      Orders().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::order_line:
      OrderLine().write_rows(out, block.w_id, block.first, block.last);
      break;
    case Table::item:
      Item().write_rows(out, block.first, block.last);
      break;
    case Table::stock:
      Stock().write_rows(out, block.w_id, block.first, block.last);
      break;
  }
}
