#pragma once
// The five TPC-C transactions on one session, in either SQL mode:
//
// - standard: what SQLite and PostgreSQL accept: order by, limit, min, sum, count(distinct ...),
//   and a join in Stock-Level;
// - basic: single-table select, insert, update and delete whose where conditions are =, <, > and
//   and; updates set a column to a value or to itself plus or minus a value. The driver finds
//   minima, sums, counts, distinct sets and orderings itself.
//
// Both modes make the same changes to the database for the same inputs. An error reply ends the
// transaction with a rollback; the caller decides whether to retry.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tpcc/inputs.h"
#include "tpcc/session.h"

namespace tpcc {

enum class SqlMode { STANDARD, BASIC };

struct TxResult {
  enum Kind {
    COMMITTED,
    ROLLED_BACK,  // the intended rollback of a New-Order with an unused item
    ERROR_REPLY,  // a REFUSED statement (an error reply, or a row that was not there); rolled back
    BROKEN,       // any other failure: the connection is broken
  };
  Kind kind = COMMITTED;
  std::string failure;  // ERROR_REPLY, BROKEN: the reply or the reason
  int skipped = 0;      // Delivery, COMMITTED: districts skipped (no new order to deliver)
};

// The ending of a transaction that a statement's failure cut short: ERROR_REPLY when the failure
// is REFUSED (the connection still serves), else BROKEN.
TxResult::Kind ending_of(const common::Status& failure);

// Basic mode's Delivery looks for a district's oldest new order upwards from the highest order
// number delivered so far, in windows of order numbers; these hints are shared by all terminals.
class DeliveryHints {
 public:
  // Every new order of the district at or below this number has been delivered.
  int lowest(int w_id, int d_id);
  void delivered(int w_id, int d_id, int o_id);

 private:
  std::mutex mutex_;
  std::map<std::pair<int, int>, int> delivered_;
};

// Order numbers one basic Delivery query covers: a window's reply of at most this many lines
// stays far below a reply's 8,191 bytes.
constexpr int DELIVERY_WINDOW = 500;

class Transactions {
 public:
  // session and hints must outlive this object.
  Transactions(Session& session, SqlMode mode, DeliveryHints& hints)
      : session_(session), mode_(mode), hints_(hints) {}

  // The statement that starts every transaction ("begin" by default), e.g. "begin isolation
  // level serializable"; begin must not be empty.
  void set_begin(std::string begin) { begin_ = std::move(begin); }

  TxResult new_order(const NewOrderInput& input);
  TxResult payment(const PaymentInput& input);
  TxResult order_status(const OrderStatusInput& input);
  TxResult delivery(const DeliveryInput& input);
  TxResult stock_level(const StockLevelInput& input);

 private:
  // The first row of sql's result; no row is REFUSED with "no row: SQL".
  common::Result<Row> query_row(const std::string& sql);
  // Ends a transaction that failed with why: sends rollback unless the connection broke (why is
  // not REFUSED), and says how it ended.
  TxResult failed(const common::Status& why);
  TxResult commit();
  // The customer's number: c_id itself, or the one in the middle of those with the last name
  // ordered by first name (and number).
  common::Result<int> find_customer(int w_id, int d_id, const CustomerChoice& choice);
  // New-Order's stock update for line; the row's s_data and dist_column. The quantity is written
  // under the row's lock, from the value stored.
  common::Result<Row> update_stock(const NewOrderLine& line, int w_id, const std::string& stock_key,
                                   const char* dist_column);
  // New-Order after its items were found (prices in the lines' order): the stock updates and
  // the order's lines of order o_id, then the commit.
  TxResult order_lines(const NewOrderInput& in, const std::string& o_id,
                       const std::vector<double>& prices);
  // Payment's part on the customer c_id: its row read, its balance charged amount (an SQL
  // literal), and a bad credit's c_data written.
  common::Status charge_customer(const PaymentInput& in, int c_id, const std::string& amount);
  // The oldest new order of the district, 0 when there is none.
  common::Result<int> oldest_new_order(int w_id, int d_id);
  // Delivery's part in district d_id for its oldest new order o_id: true when delivered, false
  // when another Delivery took it first.
  common::Result<bool> deliver_order(const DeliveryInput& in, int d_id, int o_id);
  // The sum of the amounts of the order lines of line_key, in cents.
  common::Result<long long> order_total(const std::string& line_key);

  Session& session_;
  SqlMode mode_;
  DeliveryHints& hints_;
  std::string begin_ = "begin";
};

// An amount in cents as an SQL literal with two decimals, e.g. -1234 as "-12.34".
std::string money(long long cents);
// The value of a numeric field in cents, rounded.
long long to_cents(const std::string& field);

}  // namespace tpcc
