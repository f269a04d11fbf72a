/*
 * Checks the draw plan's arithmetic against literal totals and hand-built sums, then checks that
 * positioning this thread's sequence lands on the planned draw. The first three tests use the
 * default 50 warehouses; the fourth passes other sizes. The last one works on thread-local state,
 * the sequence and NURand's constants, so its steps depend on their order.
 */
#include "generator/draw_plan.h"

#include <gtest/gtest.h>

#include "generator/random.h"

namespace generator {

namespace {

TEST(DrawPlan, TablesTakeTheirFixedShareOfTheSequence) {
  const std::pair<Table, uint64_t> draws[] = {
      {Table::WAREHOUSE, 4200},       {Table::DISTRICT, 42000}, {Table::CUSTOMER, 239000003},
      {Table::HISTORY, 36000000},     {Table::NEW_ORDERS, 0},   {Table::ORDERS, 2550000},
      {Table::ORDER_LINE, 375000000}, {Table::ITEM, 7700000},   {Table::STOCK, 1455000000},
  };
  for (auto [table, count] : draws) EXPECT_EQ(table_draws(table), count) << static_cast<int>(table);
  EXPECT_EQ(run_draws(), 2115296203u);
}

TEST(DrawPlan, TablesStartWhereTheRunReachesThem) {
  const std::pair<Table, uint64_t> starts[] = {
      {Table::WAREHOUSE, 0},          {Table::DISTRICT, 4200},        {Table::CUSTOMER, 46200},
      {Table::HISTORY, 239046203},    {Table::NEW_ORDERS, 275046203}, {Table::ORDERS, 275046203},
      {Table::ORDER_LINE, 277596203}, {Table::ITEM, 652596203},       {Table::STOCK, 660296203},
  };
  for (auto [table, start] : starts)
    EXPECT_EQ(table_start(table), start) << static_cast<int>(table);
}

TEST(DrawPlan, BlocksFollowTheRowCounts) {
  EXPECT_EQ(block_start(Table::DISTRICT, 2, 1), 4200u + 840);
  EXPECT_EQ(block_start(Table::CUSTOMER, 1, 1), 46200u);
  // Every block after the first customer district comes after NURand's three constants.
  EXPECT_EQ(block_start(Table::CUSTOMER, 1, 2), 46200u + 3000 * 158 + 2000 * 2 + 3);
  // 49 full warehouses and 9 districts come first, 499 districts of 3000 rows at 24 draws each.
  EXPECT_EQ(block_start(Table::HISTORY, 50, 10), 239046203u + 499 * 72000);
  EXPECT_EQ(block_start(Table::ORDERS, 1, 2), 275046203u + 5100);
  EXPECT_EQ(block_start(Table::ORDER_LINE, 2, 1), 277596203u + 10 * 750000);
  EXPECT_EQ(block_start(Table::ITEM, 0, 100000), 652596203u + 99999 * 77);
  // The run's last row, so its start lies one row of 291 draws before the end.
  EXPECT_EQ(block_start(Table::STOCK, 50, 100000), 2115296203u - 291);
}

// A run of another size has the same rows per warehouse, so only where the tables start moves.
TEST(DrawPlan, OtherSizesMoveTheTablesStarts) {
  EXPECT_EQ(table_start(Table::CUSTOMER, 3), 3u * 84 + 30 * 84);
  EXPECT_EQ(table_draws(Table::CUSTOMER, 1), 10u * (3000 * 158 + 2000 * 2) + 3);
  EXPECT_EQ(block_start(Table::WAREHOUSE, 0, 7, 9), 6u * 84);
  EXPECT_EQ(block_start(Table::STOCK, 2, 1, 2), run_draws(2) - 100000u * 291);
  // Fifty one-warehouse runs count the 7700000 item draws and three constants 50 times, a single
  // run of 50 only once: 49 too many.
  EXPECT_EQ(run_draws(1) * 50 - 2115296203u, 49u * (3 + 7700000));   // the items and constants
  EXPECT_EQ(run_draws(100000), 100000ull * 42151924 + 3 + 7700000);  // well within 64 bits
}

TEST(DrawPlan, PositionedSequenceHasTheRunsNURandConstants) {
  position_sequence(Table::CUSTOMER, 1, 1);
  // This block starts before the constants are drawn; customer 1001's last name draws them, so
  // they must still be unset here.
  EXPECT_FALSE(RandomGenerator::nurand_constants().drawn);
  EXPECT_EQ(RandomGenerator::sequence().position(), 46200u);

  position_sequence(Table::HISTORY, 7, 3);
  const NURandConstants& constants = RandomGenerator::nurand_constants();
  EXPECT_TRUE(constants.drawn);
  EXPECT_EQ(RandomGenerator::sequence().position(), block_start(Table::HISTORY, 7, 3));

  // The same constants as drawn in the row of customer 1001 of district 1 of warehouse 1.
  RandomGenerator::init();
  // Skips the two smaller tables, the first 1000 customers, who make no NURand draws, and the 16
  // draws of customer 1001's first name.
  RandomGenerator::sequence().skip(46200 + 1000 * 158 + 16);
  RandomGenerator::NURand(255, 0, 999);
  // A copy, not a reference: the next positioning rewrites this thread's constants.
  NURandConstants sequential = RandomGenerator::nurand_constants();
  position_sequence(Table::STOCK, 1, 1);
  EXPECT_EQ(RandomGenerator::nurand_constants().c_255, sequential.c_255);
  EXPECT_EQ(RandomGenerator::nurand_constants().c_1023, sequential.c_1023);
  EXPECT_EQ(RandomGenerator::nurand_constants().c_8191, sequential.c_8191);
}

}  // namespace

}  // namespace generator
