#pragma once
// The start state: what the check compares a run's changes against, recorded by the load from
// the files it loaded, since datagen's population is not TPC-C's (carrier 0 stands for NULL,
// every order line has a delivery date, balances and payments start at 10.5, stock quantities
// are random) and so only changes since the load can be held to TPC-C's conditions. Three tables:
//
//   tpcc_start_district (w_id, d_id, next_o_id, first_new_o_id, history, delivered)
//       per district: d_next_o_id, the lowest new order (next_o_id when none), the sum of the
//       h_amount of the history rows paid at the district, the orders less the new orders; per
//       warehouse of the district file (d_id 0) the same sum for the warehouse, the others 0.
//       The check takes the district's orders from first_new_o_id on as undelivered at the load
//       (as datagen's are) and those from next_o_id on as the run's;
//   tpcc_start_customer (w_id, d_id, c_id, balance, ytd_payment, delivery_cnt, history)
//       per customer: the three columns as loaded and the sum of the h_amount of its history rows;
//   tpcc_start_stock (w_id, i_id, quantity, ytd, order_cnt)
//       per stock row: the three columns as loaded.

#include <string>
#include <vector>

#include "common/status.h"
#include "tpcc/session.h"

namespace tpcc {

constexpr const char* START_DISTRICT_TABLE = "tpcc_start_district";
constexpr const char* START_CUSTOMER_TABLE = "tpcc_start_customer";
constexpr const char* START_STOCK_TABLE = "tpcc_start_stock";

// The three "create table" statements.
std::vector<std::string> start_state_tables();

// Reads the warehouse, district, customer, history, new_orders, orders and stock files of data_dir
// (one line at a time) for warehouses first_w..last_w (a load's part records its own, the whole
// files or the part's read) and inserts the start state over session, in statements of at most
// max_rows rows and max_bytes bytes. Fails with one line naming the file or the statement and the
// reply.
common::Status record_start_state(Session& session, const std::string& data_dir, int first_w,
                                  int last_w, size_t max_bytes, int max_rows);

}  // namespace tpcc
