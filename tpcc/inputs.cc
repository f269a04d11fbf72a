/*
 * Draws the inputs of the five transactions from one seeded generator and picks the next
 * transaction type from a shuffled deck. The draws share the state of random_, so a seed repeats
 * its inputs only while the calls, and the draws inside them, keep their order. MixDeck has no
 * generator of its own and advances the one its caller passes to draw.
 */
#include "tpcc/inputs.h"

#include <time.h>

#include <algorithm>

namespace tpcc {

// KEYS is indexed by the enum's value, so its order must follow TxType, as must that of TITLES
// below.
const char* tx_key(TxType type) {
  static const char* const KEYS[] = {"new_order", "payment", "order_status", "delivery",
                                     "stock_level"};
  return KEYS[static_cast<int>(type)];
}

const char* tx_title(TxType type) {
  static const char* const TITLES[] = {"New-Order", "Payment", "Order-Status", "Delivery",
                                       "Stock-Level"};
  return TITLES[static_cast<int>(type)];
}

std::string local_timestamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

InputGenerator::InputGenerator(const Scale& scale, uint64_t seed, std::function<std::string()> now)
    : scale_(scale), random_(seed), now_(std::move(now)) {}

// Draws from one number fewer than there are warehouses and steps over w_id, which leaves the
// others equally likely. With 4 warehouses and w_id 2, the draws 1, 2 and 3 give 1, 3 and 4.
int InputGenerator::other_warehouse(int w_id) {
  if (scale_.warehouses == 1) return w_id;
  int other = static_cast<int>(random_.uniform(1, scale_.warehouses - 1));
  return other >= w_id ? other + 1 : other;
}

CustomerChoice InputGenerator::customer(int percent_by_name) {
  CustomerChoice choice{};
  choice.by_name = random_.uniform(1, 100) <= percent_by_name;
  if (choice.by_name) {
    // The names of customers 1 to 1000 are the numbers 0 to 999; a smaller population has fewer.
    int highest = std::min(999, scale_.customers - 1);
    choice.c_last = last_name(static_cast<int>(random_.nurand(255, 0, highest)));
  } else {
    choice.c_id = static_cast<int>(random_.nurand(1023, 1, scale_.customers));
  }
  return choice;
}

NewOrderInput InputGenerator::new_order(int w_id, int d_id) {
  NewOrderInput input{};
  input.w_id = w_id;
  input.d_id = d_id;
  input.c_id = static_cast<int>(random_.nurand(1023, 1, scale_.customers));
  int count = static_cast<int>(random_.uniform(5, 15));
  // Decided before the loop, which needs it to replace the item of the last line; about 1 order in
  // 100.
  input.rollback = random_.uniform(1, 100) == 1;
  for (int n = 1; n <= count; ++n) {
    NewOrderLine line{};
    line.i_id = static_cast<int>(random_.nurand(8191, 1, scale_.items));
    if (input.rollback && n == count) line.i_id = scale_.items + 1;  // an unused item number
    line.supply_w_id = random_.uniform(1, 100) == 1 ? other_warehouse(w_id) : w_id;
    line.quantity = static_cast<int>(random_.uniform(1, 10));
    input.lines.push_back(line);
  }
  input.entry_d = now_();
  return input;
}

PaymentInput InputGenerator::payment(int w_id, int d_id) {
  PaymentInput input{};
  input.w_id = w_id;
  input.d_id = d_id;
  // With one warehouse the customer stays in the home district too. Otherwise about 15 payments in
  // 100 take another warehouse and a district drawn afresh.
  if (random_.uniform(1, 100) <= 85 || scale_.warehouses == 1) {
    input.c_w_id = w_id;
    input.c_d_id = d_id;
  } else {
    input.c_w_id = other_warehouse(w_id);
    input.c_d_id = static_cast<int>(random_.uniform(1, DISTRICTS));
  }
  input.customer = customer(60);
  input.amount_cents = random_.uniform(100, 500000);
  input.date = now_();
  return input;
}

OrderStatusInput InputGenerator::order_status(int w_id, int d_id) {
  OrderStatusInput input{};
  input.w_id = w_id;
  input.d_id = d_id;
  input.customer = customer(60);
  return input;
}

DeliveryInput InputGenerator::delivery(int w_id) {
  DeliveryInput input{};
  input.w_id = w_id;
  input.carrier_id = static_cast<int>(random_.uniform(1, 10));
  input.delivery_d = now_();
  return input;
}

StockLevelInput InputGenerator::stock_level(int w_id, int d_id) {
  return {w_id, d_id, static_cast<int>(random_.uniform(10, 20))};
}

MixDeck::MixDeck(const int (&cards)[TX_TYPES]) {
  for (int t = 0; t < TX_TYPES; ++t) deck_.insert(deck_.end(), cards[t], static_cast<TxType>(t));
  // The new deck counts as used up, so the first draw shuffles it.
  next_ = deck_.size();
}

TxType MixDeck::draw(TpccRandom& random) {
  // The shuffle only swaps cards within deck_, so the count of each type stays as the constructor
  // set it.
  if (next_ == deck_.size()) {
    for (size_t i = deck_.size(); i > 1; --i) {  // Fisher-Yates
      std::swap(deck_[i - 1], deck_[static_cast<size_t>(random.uniform(0, i - 1))]);
    }
    next_ = 0;
  }
  return deck_[next_++];
}

}  // namespace tpcc
