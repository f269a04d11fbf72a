/*
 * Checks that the blocks of each table follow one another without gaps and that a block made alone
 * matches the same rows of a longer run. The second check writes a longer stretch directly through
 * the table's writer, then compares slices of its lines with what write_block gives.
 */
#include "generator/block_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/random.h"
#include "generator/table_catalog.h"
#include "generator/testing/generator_test_support.h"

namespace generator {

namespace {

std::string block_rows(const Block& block) {
  return rows([&](LineBuffer& out) { write_block(block, out); });
}

TEST(BlockPlan, BlocksCoverEveryTableInFileOrder) {
  // The counts follow from 50 warehouses: 50 * 10 districts make 500, and stock has 50 * 10 blocks
  // of items.
  const std::pair<Table, size_t> counts[] = {
      {Table::WAREHOUSE, 1},    {Table::DISTRICT, 50},    {Table::CUSTOMER, 500},
      {Table::HISTORY, 500},    {Table::NEW_ORDERS, 500}, {Table::ORDERS, 500},
      {Table::ORDER_LINE, 500}, {Table::ITEM, 10},        {Table::STOCK, 500},
  };
  for (auto [table, count] : counts) {
    std::vector<Block> blocks = blocks_of(table);
    ASSERT_EQ(blocks.size(), count);
    for (size_t i = 1; i < blocks.size(); ++i) {
      const Block& a = blocks[i - 1];
      const Block& b = blocks[i];
      // Within a warehouse a block must start right after the one before it; only a higher
      // warehouse may start over.
      EXPECT_TRUE(b.w_id > a.w_id || (b.w_id == a.w_id && b.first == a.last + 1));
    }
  }
  EXPECT_EQ(blocks_of(Table::STOCK).back().last, ITEMS);
}

// A block made on its own, out of order, holds exactly the rows of a run that reaches it.
TEST(BlockPlan, ABlockOnItsOwnEqualsThoseRowsOfASequentialRun) {
  // Warehouse 1 of the customers holds the first NURand call; districts 2 and 3 come after it.
  position_sequence(Table::CUSTOMER, 1, 1);
  std::string customers = rows([](LineBuffer& out) { Customer().write_rows(out, 1, 1, 3); });
  EXPECT_EQ(mask_stamps(block_rows({Table::CUSTOMER, 1, 3, 3})),
            mask_stamps(slice_lines(customers, 6000, 9000)));
  EXPECT_EQ(mask_stamps(block_rows({Table::CUSTOMER, 1, 1, 1})),
            mask_stamps(slice_lines(customers, 0, 3000)));

  position_sequence(Table::STOCK, 7, 1);
  std::string stock =
      rows([](LineBuffer& out) { Stock().write_rows(out, 7, 1, 2 * ITEMS_PER_BLOCK); });
  // The second block of items is the second half of the 20000 rows written above.
  EXPECT_EQ(block_rows({Table::STOCK, 7, ITEMS_PER_BLOCK + 1, 2 * ITEMS_PER_BLOCK}),
            slice_lines(stock, ITEMS_PER_BLOCK, 2 * ITEMS_PER_BLOCK));

  position_sequence(Table::ORDERS, 3, 9);
  std::string orders = rows([](LineBuffer& out) { Orders().write_rows(out, 3, 9, 10); });
  EXPECT_EQ(mask_stamps(block_rows({Table::ORDERS, 3, 10, 10})),
            mask_stamps(slice_lines(orders, 3000, 6000)));
}

}  // namespace

}  // namespace generator
