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
    ERROR_REPLY,  // an error reply (or a row that was not there); rolled back
    BROKEN,       // the connection failed
  };
  Kind kind = COMMITTED;
  std::string failure;  // ERROR_REPLY, BROKEN: the reply or the reason
  int skipped = 0;      // Delivery, COMMITTED: districts skipped (no new order to deliver)
};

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
  bool exec(const std::string& sql);
  bool query(const std::string& sql, std::vector<Row>& rows);
  // A query that must give a row: no row is a failure ("no row: SQL").
  bool query_row(const std::string& sql, Row& row);
  // Ends a failed transaction: sends rollback (unless the connection broke) and says why.
  TxResult failed();
  TxResult commit();
  // The customer's number: c_id itself, or the one in the middle of those with the last name
  // ordered by first name (and number). Returns -1 after a failure.
  int find_customer(int w_id, int d_id, const CustomerChoice& choice);
  // New-Order's stock update for line, and the row's s_data and dist_column into row; false
  // after a failure. The quantity is written under the row's lock, from the value stored.
  bool update_stock(const NewOrderLine& line, int w_id, const std::string& stock_key,
                    const char* dist_column, Row& row);
  // The oldest new order of the district, 0 when there is none, -1 after a failure.
  int oldest_new_order(int w_id, int d_id);

  Session& session_;
  SqlMode mode_;
  DeliveryHints& hints_;
  std::string begin_ = "begin";
  TxResult::Kind failure_kind_ = TxResult::ERROR_REPLY;
  std::string failure_;
  std::vector<Row> rows_;
};

// An amount in cents as an SQL literal with two decimals, e.g. -1234 as "-12.34".
std::string money(long long cents);
// The value of a numeric field in cents, rounded.
long long to_cents(const std::string& field);

}  // namespace tpcc
