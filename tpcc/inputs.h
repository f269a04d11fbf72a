#pragma once
// The inputs of the five transactions, drawn by TPC-C's rules for a terminal bound to one
// warehouse and district. A transaction retried after an error reply runs again with the same
// inputs, so they are drawn apart from running them.

#include <functional>
#include <string>
#include <vector>

#include "tpcc/tpcc_random.h"

namespace tpcc {

// The population the run works on (from the load's tpcc_scale table; datagen's by default).
struct Scale {
  int warehouses = 1;
  int items = 100000;
  int customers = 3000;  // per district
};
constexpr int DISTRICTS = 10;

enum class TxType { NEW_ORDER, PAYMENT, ORDER_STATUS, DELIVERY, STOCK_LEVEL };
constexpr int TX_TYPES = 5;
// "new_order", "payment", "order_status", "delivery", "stock_level".
const char* tx_key(TxType type);
// "New-Order", "Payment", "Order-Status", "Delivery", "Stock-Level".
const char* tx_title(TxType type);

struct NewOrderLine {
  int i_id;
  int supply_w_id;
  int quantity;
};
struct NewOrderInput {
  int w_id, d_id, c_id;
  std::vector<NewOrderLine> lines;  // 5 to 15
  bool rollback;                    // the last line's item is unused: the transaction rolls back
  std::string entry_d;              // 'YYYY-MM-DD hh:mm:ss'
};
struct CustomerChoice {
  bool by_name;
  int c_id;            // when not by name
  std::string c_last;  // when by name
};
struct PaymentInput {
  int w_id, d_id, c_w_id, c_d_id;
  CustomerChoice customer;
  long long amount_cents;  // 100 to 500000
  std::string date;
};
struct OrderStatusInput {
  int w_id, d_id;
  CustomerChoice customer;
};
struct DeliveryInput {
  int w_id, carrier_id;
  std::string delivery_d;
};
struct StockLevelInput {
  int w_id, d_id, threshold;
};

// The current local time as 'YYYY-MM-DD hh:mm:ss'.
std::string local_timestamp();

class InputGenerator {
 public:
  // now gives the timestamps that go into the database (local_timestamp by default).
  InputGenerator(const Scale& scale, uint64_t seed,
                 std::function<std::string()> now = local_timestamp);

  NewOrderInput new_order(int w_id, int d_id);
  PaymentInput payment(int w_id, int d_id);
  OrderStatusInput order_status(int w_id, int d_id);
  DeliveryInput delivery(int w_id);
  StockLevelInput stock_level(int w_id, int d_id);

  TpccRandom& random() { return random_; }

 private:
  CustomerChoice customer(int percent_by_name);
  int other_warehouse(int w_id);

  Scale scale_;
  TpccRandom random_;
  std::function<std::string()> now_;
};

// TPC-C's deck of 23 cards (clause 5.2.4.2): 10 New-Order, 10 Payment and one of each other type,
// so that every 23 transactions of a terminal hold the minima (Payment 43%, Order-Status,
// Delivery and Stock-Level 4% each).
constexpr int TPCC_DECK[TX_TYPES] = {10, 10, 1, 1, 1};

// Draws transaction types as cards from a deck (new order, payment, order status, delivery, stock
// level) holding cards[t] cards of type t: shuffled when new and each time it is used up, so that
// every deck's worth of draws, counted from the first, holds exactly those counts. A mix of
// percentages is a deck of 100 cards.
class MixDeck {
 public:
  explicit MixDeck(const int (&cards)[TX_TYPES]);
  TxType draw(TpccRandom& random);

 private:
  std::vector<TxType> deck_;
  size_t next_ = 0;
};

}  // namespace tpcc
