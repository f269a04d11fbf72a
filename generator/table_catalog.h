#pragma once
// The nine tables in the order of the run, with their file names and header lines.

#include "generator/customer.h"
#include "generator/district.h"
#include "generator/draw_plan.h"
#include "generator/history.h"
#include "generator/item.h"
#include "generator/new_orders.h"
#include "generator/order_line.h"
#include "generator/orders.h"
#include "generator/stock.h"
#include "generator/warehouse.h"

struct TableInfo {
  Table table;
  const char* file_name;
  const char* header;
};

inline constexpr TableInfo TABLES[TABLE_COUNT] = {
    {Table::warehouse, "warehouse.csv", Warehouse::HEADER},
    {Table::district, "district.csv", District::HEADER},
    {Table::customer, "customer.csv", Customer::HEADER},
    {Table::history, "history.csv", History::HEADER},
    {Table::new_orders, "new_orders.csv", NewOrders::HEADER},
    {Table::orders, "orders.csv", Orders::HEADER},
    {Table::order_line, "order_line.csv", OrderLine::HEADER},
    {Table::item, "item.csv", Item::HEADER},
    {Table::stock, "stock.csv", Stock::HEADER},
};
