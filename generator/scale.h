#pragma once
// The fixed size of the generated population.

namespace generator {

constexpr int WAREHOUSES = 50;
constexpr int DISTRICTS_PER_WAREHOUSE = 10;
constexpr int CUSTOMERS_PER_DISTRICT = 3000;
constexpr int ORDERS_PER_DISTRICT = 3000;
constexpr int LINES_PER_ORDER = 10;
constexpr int FIRST_NEW_ORDER = 2101;  // orders from here on are undelivered new orders
constexpr int ITEMS = 100000;

}  // namespace generator
