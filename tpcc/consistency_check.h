#pragma once
// The check: TPC-C's twelve consistency conditions (clause 3.3.2) and two checks beyond them
// that catch lost updates, per warehouse, district and row. datagen's population is not TPC-C's
// (carrier 0 stands for NULL, every order line has a delivery date, balances and payments start
// at 10.5), so conditions over amounts and deliveries are held over the changes since the load,
// against the start state the load records (start_state.h) and the YTD baseline (tpcc_baseline;
// without it datagen's 3000.5). "New" history rows are those beyond the load's, "delivered" orders
// those of the district from its first new order at the load on that have a carrier now, and the
// run's orders those from the load's d_next_o_id on.
//
//  1. W_YTD's increase = the sum of its districts' D_YTD increases;
//  2. D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID) (the last while the district has new orders);
//  3. max(NO_O_ID) - min(NO_O_ID) + 1 = the number of the district's new orders;
//  4. sum(O_OL_CNT) = the number of the district's order lines;
//  5. an order's O_CARRIER_ID is unset (0) exactly when it has a NEW_ORDERS row;
//  6. an order's O_OL_CNT = the number of its order lines;
//  7. an order line's OL_DELIVERY_D is set when its order has a carrier, and NULL when the run
//     wrote the order and it has none;
//  8. W_YTD's increase = the sum of the new H_AMOUNT paid at the warehouse;
//  9. D_YTD's increase = the sum of the new H_AMOUNT paid at the district;
// 10. a customer's C_BALANCE change = the OL_AMOUNT of its delivered orders - its new H_AMOUNT;
// 11. count(ORDERS) - count(NEW_ORDERS) of a district grows by its delivered orders;
// 12. a customer's C_BALANCE + C_YTD_PAYMENT change = the OL_AMOUNT of its delivered lines
//     (their OL_DELIVERY_D set);
// stock: a stock row's S_YTD and S_ORDER_CNT increases = the quantities and the number of the
//     run's order lines for it, and S_QUANTITY = its quantity at the load less that increase,
//     modulo 91 (New-Order adds 91 when it would fall below 10);
// deliveries: a customer's C_DELIVERY_CNT increase = the number of its delivered orders.
//
// The check sends the same plain selects in both SQL modes: single-table, with =, <, > and and,
// in windows of keys so that every reply stays below the protocol's 8,191 bytes (a window whose
// reply is cut is read again in halves), and a last query for keys beyond the windows, so that a
// stray row is seen too. Sums, counts and comparisons are the driver's.

#include <string>
#include <vector>

#include "tpcc/session.h"
#include "tpcc/transactions.h"

namespace tpcc {

struct ConditionResult {
  int number;                        // 1 to 12; STOCK_CHECK, DELIVERIES_CHECK
  std::vector<std::string> failing;  // "W" or "W/D" of each failing warehouse or district
  std::string first;                 // the first offending row or place, and why
  bool checked = true;               // false: the load recorded no start state to hold it to
};
constexpr int STOCK_CHECK = 13;
constexpr int DELIVERIES_CHECK = 14;

struct CheckResult {
  std::vector<ConditionResult> conditions;  // the fourteen, in order
  bool passed() const;
  // One line per condition: "condition N (WHAT): PASSED", "...: FAILED in district 1/3, 2/7;
  // first: WHY", or "...: NOT CHECKED (no start state: a load by other means)"; the last two are
  // "stock check (...)" and "deliveries check (...)".
  std::string report() const;
  ConditionResult& condition(int number) { return conditions[number - 1]; }
};

// Runs the check over session for warehouses 1..warehouses. Fails with the reason when a query
// fails. mode is the run's; the check sends the same statements in both.
common::Status run_check(Session& session, SqlMode mode, int warehouses, CheckResult& result);

}  // namespace tpcc
