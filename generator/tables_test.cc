// Rows of every table, produced block by block in memory, against the known lines of a full run.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/draw_plan.h"
#include "generator/random.h"
#include "generator/table_catalog.h"
#include "generator/testing/generator_test_support.h"

namespace generator {

namespace {

// Draws made so far on the generator's sequence. Comparing this with the planned start of the next
// block shows that a writer used exactly its share of draws, so that blocks can be produced
// independently.
uint64_t position() { return RandomGenerator::sequence().position(); }

// Counts the lines whose field at the zero-based column equals value. Each getline overwrites
// field, so the last one read is compared; a line with too few columns is judged by its last
// field.
int count_field(const std::vector<std::string>& lines, int column, const std::string& value) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    std::istringstream in(line);
    std::string field;
    for (int i = 0; i <= column; ++i) std::getline(in, field, ',');
    return field == value;
  }));
}

TEST(Tables, WarehouseAndDistrictFromTheStartOfTheRun) {
  // This test counts positions from the very first draw, so it restarts the generator instead of
  // moving to a block.
  RandomGenerator::init();
  Warehouse warehouse;
  std::string text = rows([&](LineBuffer& out) { warehouse.write_rows(out); });
  // 50 rows take 4200 draws, 84 a row on average.
  EXPECT_EQ(position(), 4200u);
  auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(),
            "1,b4cEPjQqdH,IEtK1Byitrmqzwfkv6BQ,fkUFyuyMkZd0oVKpgGXZ,7JN6D2o77xXkf0zcuwyc,ac,"
            "5v6jBbIJs,0.3125,3000.5");
  EXPECT_EQ(lines.back(),
            "50,XeR471UluB,eqeE7N0yl9hEVeao1d6G,SdtthyuAknLMdzbkKZh3,iOIB2sz2V5Ivi9oO8hYq,rC,"
            "oll7KSA1p,0.125,3000.5");
  // The 1 is the line feed that follows the header, so the sum is the complete file size listed in
  // TABLES.
  EXPECT_EQ(text.size() + std::string(Warehouse::HEADER).size() + 1, 5231u);
  // Column 7 is the tax rate. The two counts add up to 50, so no row holds a third value.
  EXPECT_EQ(count_field(lines, 7, "0.125"), 27);
  EXPECT_EQ(count_field(lines, 7, "0.3125"), 23);

  District district;
  text.clear();
  // No repositioning here: the district draws follow directly on the warehouse draws, and 500 rows
  // at 84 draws bring the position from 4200 to 46200.
  for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) {
    text += rows([&](LineBuffer& out) { district.write_rows(out, w_id); });
  }
  EXPECT_EQ(position(), 46200u);
  lines = lines_of(text);
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines[0],
            "1,1,ApIArmD8hu,HUIN9oDbdOeP9NWSofRd,5bSOlK8xQnrhH75OtGzW,ebtmxOCl3dO6EoUy8avW,mE,"
            "rH2kVzE8Z,0.3125,3000.5,3001");
  EXPECT_EQ(lines[1].substr(0, 4), "2,1,");
  EXPECT_EQ(lines.back(),
            "10,50,0sf6Z0kKVe,HqC5ygB5W7Tuh0uDClhN,1iDfmndU786MzIPxzb1T,gSNNSFZdyE0zuEefzI94,EQ,"
            "WqJTRIu7k,0.3125,3000.5,3001");
  EXPECT_EQ(text.size() + std::string(District::HEADER).size() + 1, 55279u);
  EXPECT_EQ(count_field(lines, 8, "0.125"), 267);
  EXPECT_EQ(count_field(lines, 8, "0.3125"), 233);
}

TEST(Tables, CustomersOfTheFirstAndLastWarehouse) {
  Customer customer;
  // Moves the sequence to the first draw of warehouse 1, district 1, so the test does not depend
  // on what ran before it.
  position_sequence(Table::CUSTOMER, 1, 1);
  auto lines = lines_of(rows([&](LineBuffer& out) { customer.write_rows(out, 1); }));
  EXPECT_EQ(position(), block_start(Table::CUSTOMER, 2, 1));
  ASSERT_EQ(lines.size(), 30000u);
  // Stamps are masked as T, so the expected text holds whatever time the row carries.
  EXPECT_EQ(mask_stamps(lines[0]),
            "1,1,1,SAUznSCmQ602lxIt,OE,BARRBARRBARR,1h7P2bDL3ebvjLBAUd7H,4J3UQ1U9wn2xU7LWjYqk,"
            "BRfslo2DQ8UURWwrVQzS,1N,9iCqF0YQP,3404530100646098,T,GC,50000,0.3125,10.5,10.5,1,0,"
            "gb3nJDbYD9wbLDjJW3hvrZl9LRwX6AtllxW288ZKFVvYicpCfW");
  // Rows count from 0 and customers from 1, so lines[999] is customer 1000. The row after it does
  // not start the last names over, which would give BARRBARRBARR again.
  EXPECT_EQ(lines[999].substr(0, 9), "1000,1,1,");
  EXPECT_NE(lines[999].find(",OE,EINGEINGEING,"), std::string::npos);
  EXPECT_NE(lines[1000].find("1001,1,1,"), std::string::npos);
  EXPECT_NE(lines[1000].find(",OE,BARRANTIESEE,"), std::string::npos);

  position_sequence(Table::CUSTOMER, 50, 1);
  lines = lines_of(rows([&](LineBuffer& out) { customer.write_rows(out, 50); }));
  // The last customer block must end where the next table's draws begin.
  EXPECT_EQ(position(), table_start(Table::HISTORY));
  EXPECT_EQ(mask_stamps(lines.back()),
            "3000,10,50,h9uFD2TGUQXakQNt,OE,EINGPRIIATIO,mLveJpr03gxuVe1PrERK,"
            "Suj0UTOpK2s6NlkfaZfc,DaUiCV53jXMBR59tWXhq,Zu,LeatBDVMo,3202369467910578,T,BC,50000,"
            "0.3125,10.5,10.5,1,0,7dQQF0KQCnkylowDtyPWKiXjCQcA0Li6y8WD7obJaLFL7BY18v");
}

TEST(Tables, HistoryOfTheFirstAndLastWarehouse) {
  History history;
  position_sequence(Table::HISTORY, 1, 1);
  auto first = lines_of(rows([&](LineBuffer& out) { history.write_rows(out, 1); }));
  EXPECT_EQ(position(), block_start(Table::HISTORY, 2, 1));
  ASSERT_EQ(first.size(), 30000u);
  EXPECT_EQ(mask_stamps(first[0]), "1,1,1,1,1,T,10.5,XQd48oTkyT6eZ4n4Gssr9SDO");
  position_sequence(Table::HISTORY, 50, 10);
  auto last = lines_of(rows([&](LineBuffer& out) { history.write_rows(out, 50, 10, 10); }));
  // The end of history is the start of orders, although new_orders lies between them in the run,
  // because new_orders makes no draws.
  EXPECT_EQ(position(), table_start(Table::ORDERS));
  EXPECT_EQ(mask_stamps(last.back()), "3000,10,50,10,50,T,10.5,BYPBmCrL9muqzkn202J8DrAC");
}

TEST(Tables, NewOrdersAreTheUndeliveredOrders) {
  NewOrders new_orders;
  // The position is only compared with itself, so wherever the previous test left the sequence
  // will do.
  uint64_t before = position();
  auto lines = lines_of(rows([&](LineBuffer& out) { new_orders.write_rows(out, 50); }));
  EXPECT_EQ(position(), before);
  // Orders 2101 to 3000 are 900 in each of 10 districts.
  ASSERT_EQ(lines.size(), 9000u);
  EXPECT_EQ(lines.front(), "2101,1,50");
  EXPECT_EQ(lines.back(), "3000,10,50");
}

TEST(Tables, OrdersOfTheFirstAndLastWarehouse) {
  Orders orders;
  position_sequence(Table::ORDERS, 1, 1);
  auto lines = lines_of(rows([&](LineBuffer& out) { orders.write_rows(out, 1); }));
  EXPECT_EQ(position(), block_start(Table::ORDERS, 2, 1));
  ASSERT_EQ(lines.size(), 30000u);
  EXPECT_EQ(mask_stamps(lines[0]), "1,1,1,1759,T,6,10,1");
  EXPECT_EQ(mask_stamps(lines[1]).substr(0, 11), "2,1,1,1041,");
  EXPECT_EQ(mask_stamps(lines[2100]), "2101,1,1,375,T,0,10,1");
  // Each district's customers are a permutation of 1..3000; carriers 0 exactly from 2101 on.
  for (int d = 0; d < DISTRICTS_PER_WAREHOUSE; ++d) {
    std::vector<int> customers;
    for (int o = 0; o < ORDERS_PER_DISTRICT; ++o) {
      std::istringstream in(lines[d * ORDERS_PER_DISTRICT + o]);
      std::string field;
      std::vector<std::string> fields;
      while (std::getline(in, field, ',')) fields.push_back(field);
      customers.push_back(std::stoi(fields[3]));
      int carrier = std::stoi(fields[5]);
      // o counts from 0, so o = 2099 is order 2100, the last with a carrier, and o = 2100 is order
      // 2101, the first without.
      if (o + 1 >= FIRST_NEW_ORDER) {
        ASSERT_EQ(carrier, 0);
      } else {
        ASSERT_GE(carrier, 1);
        ASSERT_LE(carrier, 10);
      }
    }
    // Once sorted, 3000 values that are a permutation of 1 to 3000 have c + 1 at index c; a
    // duplicate or a gap breaks the match somewhere.
    std::sort(customers.begin(), customers.end());
    for (int c = 0; c < CUSTOMERS_PER_DISTRICT; ++c) ASSERT_EQ(customers[c], c + 1);
  }
  position_sequence(Table::ORDERS, 50, 10);
  lines = lines_of(rows([&](LineBuffer& out) { orders.write_rows(out, 50, 10, 10); }));
  EXPECT_EQ(position(), table_start(Table::ORDER_LINE));
  EXPECT_EQ(mask_stamps(lines.back()), "3000,10,50,1513,T,0,10,1");
}

TEST(Tables, OrderLinesOfTheFirstAndLastDistrict) {
  OrderLine order_line;
  position_sequence(Table::ORDER_LINE, 1, 1);
  auto lines = lines_of(rows([&](LineBuffer& out) { order_line.write_rows(out, 1, 1, 1); }));
  EXPECT_EQ(position(), block_start(Table::ORDER_LINE, 1, 2));
  // One district is enough for 30000 rows here: 3000 orders of 10 lines each.
  ASSERT_EQ(lines.size(), 30000u);
  EXPECT_EQ(mask_stamps(lines[0]), "1,1,1,1,66734,1,T,5,0.5,baM9WA4uN4zNKIj17sibTutc");
  EXPECT_EQ(mask_stamps(lines[1]), "1,1,1,2,46516,1,T,5,0.5,d5QmigNI0Un8ZhWbertwYu2Q");
  position_sequence(Table::ORDER_LINE, 50, 10);
  lines = lines_of(rows([&](LineBuffer& out) { order_line.write_rows(out, 50, 10, 10); }));
  EXPECT_EQ(position(), table_start(Table::ITEM));
  EXPECT_EQ(mask_stamps(lines.back()), "3000,10,50,10,89171,50,T,5,0.5,Tr8KzsQZV8sbigilYb0wVBDl");
}

TEST(Tables, AllItems) {
  Item item;
  // Items belong to no warehouse, hence the 0; the last argument is the first item.
  position_sequence(Table::ITEM, 0, 1);
  std::string text = rows([&](LineBuffer& out) { item.write_rows(out); });
  EXPECT_EQ(position(), table_start(Table::STOCK));
  EXPECT_EQ(text.size() + std::string(Item::HEADER).size() + 1, 9418216u);
  auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.front(),
            "1,8498,2BHFCjg1r0yiPYDXQnD5Vyd4,559.625,X8jIrjT6ydpecfcbL19YXXJkcmhDqcjMiQea96g7hUjI9"
            "LrULy");
  EXPECT_EQ(lines.back().substr(0, 44), "100000,1667,Hw0RvfsSUeWoG5ZMDp1RJurL,584.25,");
  // The 44 characters compared above end with the comma before the last field, which leaves 50 for
  // the data.
  EXPECT_EQ(lines.back().size(), 44u + 50);
}

TEST(Tables, FirstAndLastStockRows) {
  Stock stock;
  position_sequence(Table::STOCK, 1, 1);
  // For stock the block bounds are items, not districts. Writing items 1 and 2 must leave the
  // sequence at the start of item 3, which is 2 * 291 = 582 draws further on.
  auto first = lines_of(rows([&](LineBuffer& out) { stock.write_rows(out, 1, 1, 2); }));
  EXPECT_EQ(position(), block_start(Table::STOCK, 1, 3));
  EXPECT_EQ(first[0].substr(0, 32), "1,1,63,OfYqeSDQgNyKICOYPs60eYsB,");
  EXPECT_TRUE(std::regex_match(
      first[1], std::regex("2,1,\\d+(,[0-9A-Za-z]{24}){10},0.5,0,0,[0-9A-Za-z]{50}")));
  position_sequence(Table::STOCK, 50, 100000);
  auto last = lines_of(rows([&](LineBuffer& out) { stock.write_rows(out, 50, 100000, 100000); }));
  // The last stock row is also the last of the run, so the position must equal the draws of all
  // tables together.
  EXPECT_EQ(position(), run_draws());
  EXPECT_EQ(last[0].substr(0, 38), "100000,50,63,Tqn5LsKKfJsLg3fUv6jkVVS8,");
}

}  // namespace

}  // namespace generator
