#include "generator/block_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/random.h"
#include "generator/table_catalog.h"

namespace {

std::string block_rows(const Block& block) {
  MemorySink sink;
  {
    LineBuffer out(sink);
    write_block(block, out);
  }
  return sink.bytes;
}

// The text of lines [from, to) of text.
std::string slice_lines(const std::string& text, int from, int to) {
  size_t begin = 0;
  for (int i = 0; i < from; ++i) begin = text.find('\n', begin) + 1;
  size_t end = begin;
  for (int i = from; i < to; ++i) end = text.find('\n', end) + 1;
  return text.substr(begin, end - begin);
}

// Replaces every date-time stamp with T.
std::string mask_stamps(const std::string& text) {
  std::string masked;
  for (size_t i = 0; i < text.size();) {
    bool stamp = i + 19 <= text.size() && text[i + 4] == '-' && text[i + 7] == '-' &&
                 text[i + 10] == ' ' && text[i + 13] == ':' && text[i + 16] == ':';
    masked += stamp ? 'T' : text[i];
    i += stamp ? 19 : 1;
  }
  return masked;
}

TEST(BlockPlan, BlocksCoverEveryTableInFileOrder) {
  const std::pair<Table, size_t> counts[] = {
      {Table::warehouse, 1},    {Table::district, 50},    {Table::customer, 500},
      {Table::history, 500},    {Table::new_orders, 500}, {Table::orders, 500},
      {Table::order_line, 500}, {Table::item, 10},        {Table::stock, 500},
  };
  for (auto [table, count] : counts) {
    std::vector<Block> blocks = blocks_of(table);
    ASSERT_EQ(blocks.size(), count);
    for (size_t i = 1; i < blocks.size(); ++i) {
      const Block& a = blocks[i - 1];
      const Block& b = blocks[i];
      EXPECT_TRUE(b.w_id > a.w_id || (b.w_id == a.w_id && b.first == a.last + 1));
    }
  }
  EXPECT_EQ(blocks_of(Table::stock).back().last, ITEMS);
}

// A block made on its own, out of order, holds exactly the rows of a run that reaches it.
TEST(BlockPlan, ABlockOnItsOwnEqualsThoseRowsOfASequentialRun) {
  // Warehouse 1 of the customers holds the first NURand call; districts 2 and 3 come after it.
  Customer customer;
  position_sequence(Table::customer, 1, 1);
  MemorySink sequential;
  {
    LineBuffer out(sequential);
    customer.write_rows(out, 1, 1, 3);
  }
  EXPECT_EQ(mask_stamps(block_rows({Table::customer, 1, 3, 3})),
            mask_stamps(slice_lines(sequential.bytes, 6000, 9000)));
  EXPECT_EQ(mask_stamps(block_rows({Table::customer, 1, 1, 1})),
            mask_stamps(slice_lines(sequential.bytes, 0, 3000)));

  Stock stock;
  position_sequence(Table::stock, 7, 1);
  MemorySink stock_rows;
  {
    LineBuffer out(stock_rows);
    stock.write_rows(out, 7, 1, 2 * ITEMS_PER_BLOCK);
  }
  EXPECT_EQ(block_rows({Table::stock, 7, ITEMS_PER_BLOCK + 1, 2 * ITEMS_PER_BLOCK}),
            slice_lines(stock_rows.bytes, ITEMS_PER_BLOCK, 2 * ITEMS_PER_BLOCK));

  Orders orders;
  position_sequence(Table::orders, 3, 9);
  MemorySink order_rows;
  {
    LineBuffer out(order_rows);
    orders.write_rows(out, 3, 9, 10);
  }
  EXPECT_EQ(mask_stamps(block_rows({Table::orders, 3, 10, 10})),
            mask_stamps(slice_lines(order_rows.bytes, 3000, 6000)));
}

}  // namespace
