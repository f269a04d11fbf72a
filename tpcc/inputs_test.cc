// The run's random inputs: NURand's distribution against its exact one, the mix over 100,000
// draws, and the input rules of each transaction.
#include "tpcc/inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "tpcc/run.h"

namespace tpcc {
namespace {

// The exact probabilities of NURand(a, x, y) with its fixed C, by enumerating both draws.
std::vector<double> exact_nurand(int a, int x, int y) {
  // Slot k stands for the value x + k, so the index leaves out the x that a draw has added. This
  // matches the test below, which counts a draw v in slot v - c.x.
  std::vector<double> p(static_cast<size_t>(y - x + 1), 0);
  // Each pair (r, s) is equally likely, and many pairs land on one value, so the slots add up
  // their shares. For a = 255 and 0 to 999 a pair weighs 1/256,000. The 1.0 terms keep the product
  // and the division in floating point.
  double each = 1.0 / ((a + 1.0) * (y - x + 1.0));
  for (int r = 0; r <= a; ++r) {
    for (int s = x; s <= y; ++s)
      p[static_cast<size_t>(((r | s) + nurand_c(a)) % (y - x + 1))] += each;
  }
  return p;
}

TEST(NURand, DrawsFollowTheExactDistribution) {
  struct Case {
    int a, x, y;
  };
  for (Case c : {Case{255, 0, 999}, Case{1023, 1, 3000}}) {
    std::vector<double> exact = exact_nurand(c.a, c.x, c.y);
    TpccRandom random(7);
    const int DRAWS = 200000;
    std::vector<int> seen(exact.size(), 0);
    for (int i = 0; i < DRAWS; ++i) {
      int64_t v = random.nurand(c.a, c.x, c.y);
      // These two stop the test at once, because a value outside the range would index past the
      // end of seen below.
      ASSERT_GE(v, c.x);
      ASSERT_LE(v, c.y);
      ++seen[static_cast<size_t>(v - c.x)];
    }
    // The most likely tenth of the values: their share of the draws is far above a tenth, and
    // what the exact distribution gives within half a percentage point.
    std::vector<size_t> order(exact.size());
    // Sorting indices instead of probabilities leaves exact and seen in value order, so order[k]
    // finds the same value in both.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return exact[l] > exact[r]; });
    double exact_top = 0, seen_top = 0, exact_mean = 0, seen_mean = 0;
    for (size_t k = 0; k < order.size() / 10; ++k) {
      exact_top += exact[order[k]];
      seen_top += static_cast<double>(seen[order[k]]) / DRAWS;
    }
    for (size_t i = 0; i < exact.size(); ++i) {
      exact_mean += exact[i] * static_cast<double>(i);
      seen_mean += static_cast<double>(seen[i]) * static_cast<double>(i) / DRAWS;
    }
    // A uniform generator would give this tenth a share of 0.10, so 0.15 shows that the skew is
    // really there to be compared.
    EXPECT_GT(exact_top, 0.15) << c.a;
    EXPECT_NEAR(seen_top, exact_top, 0.005) << c.a;
    // Both means are taken over slot numbers, without x. The tolerance grows with the range: 5 for
    // 1000 values, 15 for 3000.
    EXPECT_NEAR(seen_mean, exact_mean, 0.005 * static_cast<double>(exact.size())) << c.a;
  }
}

// Two terminals of one warehouse draw their first 200 New-Orders as the run draws them (a card,
// then the type's inputs). With independent streams the customers and items they share are no
// more than chance gives: the expected number of positions with the same customer is 200 times
// the sum of NURand(1023)'s squared probabilities, well below one.
TEST(Streams, TwoTerminalsShareNoMoreThanChance) {
  Scale scale{1, 100000, 3000};
  auto first_new_orders = [&](uint64_t terminal) {
    InputGenerator inputs(scale, stream_seed(1, 2 * terminal));
    MixDeck deck(TPCC_DECK);
    std::vector<NewOrderInput> orders;
    std::vector<TxType> types;
    while (orders.size() < 200) {
      TxType type = deck.draw(inputs.random());
      types.push_back(type);
      int d_id = static_cast<int>(inputs.random().uniform(1, DISTRICTS));
      switch (type) {
        case TxType::NEW_ORDER:
          orders.push_back(inputs.new_order(1, d_id));
          break;
        case TxType::PAYMENT:
          inputs.payment(1, d_id);
          break;
        case TxType::ORDER_STATUS:
          inputs.order_status(1, d_id);
          break;
        case TxType::DELIVERY:
          inputs.delivery(1);
          break;
        case TxType::STOCK_LEVEL:
          inputs.stock_level(1, 1);
          break;
      }
    }
    return std::make_pair(orders, types);
  };
  auto [orders0, types0] = first_new_orders(0);
  auto [orders1, types1] = first_new_orders(1);
  std::vector<double> p = exact_nurand(1023, 1, 3000);
  double chance = 0;
  for (double q : p) chance += 200 * q * q;
  ASSERT_LT(chance, 1);
  int same_customer = 0, same_district_and_customer = 0, same_first_item = 0;
  for (size_t i = 0; i < 200; ++i) {
    same_customer += orders0[i].c_id == orders1[i].c_id;
    same_district_and_customer +=
        orders0[i].c_id == orders1[i].c_id && orders0[i].d_id == orders1[i].d_id;
    same_first_item += orders0[i].lines[0].i_id == orders1[i].lines[0].i_id;
  }
  EXPECT_LE(same_customer, 5);
  EXPECT_LE(same_district_and_customer, 2);
  EXPECT_LE(same_first_item, 5);
  // The types: two decks of 23 agree at a position with probability 0.39 (both New-Order or both
  // Payment, mostly); 200 positions give about 78.
  size_t same_type = 0;
  for (size_t i = 0; i < 200; ++i) same_type += types0[i] == types1[i];
  EXPECT_LT(same_type, 110u);
  // Their districts are drawn per transaction, all ten of them.
  std::set<int> districts;
  for (const NewOrderInput& order : orders0) districts.insert(order.d_id);
  EXPECT_EQ(districts.size(), 10u);
}

// The deck: every 23 draws from the first hold exactly 10 New-Orders, 10 Payments and one of
// each other type, so that the minima hold in each of them; the order differs between decks.
TEST(MixDeck, EveryTwentyThreeDrawsHoldTheDeck) {
  TpccRandom random(stream_seed(3, 0));
  MixDeck deck(TPCC_DECK);
  std::set<std::vector<TxType>> orders;
  for (int window = 0; window < 500; ++window) {
    int counts[TX_TYPES] = {};
    std::vector<TxType> drawn;
    for (int i = 0; i < 23; ++i) {
      drawn.push_back(deck.draw(random));
      ++counts[static_cast<int>(drawn.back())];
    }
    orders.insert(drawn);
    for (int t = 0; t < TX_TYPES; ++t) ASSERT_EQ(counts[t], TPCC_DECK[t]) << window;
    EXPECT_GE(counts[1] / 23.0, 0.43);
    for (int t = 2; t < TX_TYPES; ++t) EXPECT_GE(counts[t] / 23.0, 0.04);
  }
  EXPECT_GT(orders.size(), 490u);
}

// The run's C for last names against datagen's: |C_run - C_load| in 65..119 but not 96 or 112.
TEST(NURand, TheRunsCForLastNamesKeepsItsDistanceFromTheLoads) {
  int c_load = datagen_c_last();
  EXPECT_GE(c_load, 0);
  EXPECT_LE(c_load, 255);
  std::set<int> seen;
  for (int load : {0, 60, 136, 137, 200, 255, c_load}) {
    for (uint64_t seed = 0; seed < 300; ++seed) {
      int c_run = run_c_last(seed, load);
      int delta = std::abs(c_run - load);
      ASSERT_TRUE(delta >= 65 && delta <= 119 && delta != 96 && delta != 112)
          << load << " " << c_run;
      ASSERT_GE(c_run, 0);
      ASSERT_LE(c_run, 255);
      if (load == c_load) seen.insert(c_run);
    }
  }
  EXPECT_GT(seen.size(), 20u);  // drawn from the seed, not one fixed value
}

// The seed is fixed, so the counts repeat from run to run. The tolerance is one percentage point:
// a weight of 45 passes with 44,000 to 46,000 draws.
TEST(MixDeck, WithinOnePercentOverAHundredThousandDraws) {
  const int MIXES[][TX_TYPES] = {{45, 43, 4, 4, 4}, {20, 20, 20, 20, 20}, {0, 100, 0, 0, 0}};
  for (const auto& mix : MIXES) {
    MixDeck deck(mix);
    TpccRandom random(3);
    int counts[TX_TYPES] = {};
    const int DRAWS = 100000;
    for (int i = 0; i < DRAWS; ++i) ++counts[static_cast<int>(deck.draw(random))];
    for (int t = 0; t < TX_TYPES; ++t) {
      EXPECT_NEAR(100.0 * counts[t] / DRAWS, mix[t], 1.0) << tx_key(static_cast<TxType>(t));
    }
  }
}

TEST(InputGenerator, FollowsTheInputRules) {
  Scale scale{4, 1000, 100};
  // The generator gets its clock as a function, so a constant one lets entry_d be compared
  // exactly.
  InputGenerator inputs(scale, 11, [] { return std::string("2026-01-02 03:04:05"); });
  int rollbacks = 0, remote_lines = 0, lines = 0, by_name = 0, remote_payments = 0;
  const int N = 20000;
  for (int i = 0; i < N; ++i) {
    NewOrderInput order = inputs.new_order(2, 3);
    ASSERT_GE(order.lines.size(), 5u);
    ASSERT_LE(order.lines.size(), 15u);
    EXPECT_EQ(order.entry_d, "2026-01-02 03:04:05");
    for (size_t n = 0; n < order.lines.size(); ++n) {
      const NewOrderLine& line = order.lines[n];
      // An order that rolls back carries its unused item number, one above scale.items, in its
      // last line and nowhere else. The comparison below checks both directions.
      bool unused = order.rollback && n + 1 == order.lines.size();
      EXPECT_EQ(line.i_id > scale.items, unused);
      EXPECT_GE(line.quantity, 1);
      EXPECT_LE(line.quantity, 10);
      remote_lines += line.supply_w_id != 2;
      ++lines;
    }
    rollbacks += order.rollback;
    PaymentInput payment = inputs.payment(2, 3);
    EXPECT_GE(payment.amount_cents, 100);
    EXPECT_LE(payment.amount_cents, 500000);
    remote_payments += payment.c_w_id != 2;
    by_name += payment.customer.by_name;
    if (payment.customer.by_name) {
      EXPECT_EQ(payment.customer.c_last.size(), 12u);
    } else {
      EXPECT_GE(payment.customer.c_id, 1);
      EXPECT_LE(payment.customer.c_id, scale.customers);
    }
    StockLevelInput stock = inputs.stock_level(2, 3);
    EXPECT_GE(stock.threshold, 10);
    EXPECT_LE(stock.threshold, 20);
  }
  // The tolerances leave room for chance: 1% of 20,000 orders is 200 rollbacks, and 140 to 260
  // pass. Remote lines are measured against all lines drawn, not against N.
  EXPECT_NEAR(100.0 * rollbacks / N, 1, 0.3);
  EXPECT_NEAR(100.0 * remote_lines / lines, 1, 0.2);
  EXPECT_NEAR(100.0 * remote_payments / N, 15, 1);
  EXPECT_NEAR(100.0 * by_name / N, 60, 1.5);
}

TEST(WaitTimes, KeyingAndThinkTimesAsTpccGivesThem) {
  const double KEYING[TX_TYPES] = {18, 3, 2, 2, 2};
  const double MEAN[TX_TYPES] = {12, 12, 10, 5, 5};
  TpccRandom random(5);
  for (int t = 0; t < TX_TYPES; ++t) {
    TxType type = static_cast<TxType>(t);
    EXPECT_EQ(keying_time_s(type), KEYING[t]);
    double sum = 0, longest = 0;
    const int DRAWS = 100000;
    for (int i = 0; i < DRAWS; ++i) {
      double think = think_time_s(type, random.unit());
      sum += think;
      longest = std::max(longest, think);
    }
    // The cut at ten times the mean takes e^-10 of the mass: the mean stays within 2%.
    EXPECT_NEAR(sum / DRAWS, MEAN[t], 0.02 * MEAN[t]) << tx_key(type);
    EXPECT_LE(longest, 10 * MEAN[t]);
    // About e^-5 of an exponential's draws, some 670 of 100,000, exceed five means, so a cut made
    // too early would show here.
    EXPECT_GT(longest, 5 * MEAN[t]);
    // Uncut, this quantile of an exponential is about 23 means, so the result must be exactly the
    // cap.
    EXPECT_EQ(think_time_s(type, 0.9999999999), 10 * MEAN[t]);
  }
}

// The number's three digits each pick a four-letter syllable: 371 gives PRII, CALL and OUGH.
TEST(LastName, IsDatagensSyllables) {
  EXPECT_EQ(last_name(0), "BARRBARRBARR");
  EXPECT_EQ(last_name(371), "PRIICALLOUGH");
}

}  // namespace
}  // namespace tpcc
