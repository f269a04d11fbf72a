/*
 * Compares a database's year-to-date amounts, order numbers and line counts with each other and
 * notes where they disagree. run_check loads the baseline first, then takes the warehouses in turn
 * with their districts in ascending number, sends its later queries through Reader and appends
 * names to the failing lists that passed and report read afterwards. In standard mode the server
 * computes counts, sums and extremes; otherwise plain rows are fetched in bounded key ranges and
 * added up here. A disagreement is a finding, not an error: the returned status fails when a query
 * fails or a single-value query gives no row.
 */
#include "tpcc/consistency_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace tpcc {

namespace {

// datagen's w_ytd and d_ytd, the baseline when the load recorded none.
constexpr double DATAGEN_YTD = 3000.5;
// Orders one basic query covers in condition 4: 15 lines each stays far below a reply's bytes.
constexpr int ORDER_WINDOW = 40;

std::string num(long long value) { return std::to_string(value); }
// Text that does not start with a number gives 0 rather than an error.
long long to_int(const std::string& text) { return std::atoll(text.c_str()); }
double to_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Queries over a session; the first that fails is kept as failure().
class Reader {
 public:
  explicit Reader(Session& session) : session_(session) {}
  bool query(const std::string& sql, std::vector<Row>& rows) {
    if (session_.query(sql, rows) == Outcome::DONE) return true;
    failure_ = common::Status::failure(sql + ": " + session_.failure());
    return false;
  }
  // Takes the first column of the first row. A query that succeeds without a row is a failure too,
  // so a missing warehouse ends the check instead of being listed as a mismatch.
  bool value(const std::string& sql, std::string& out) {
    std::vector<Row> rows;
    if (!query(sql, rows)) return false;
    if (rows.empty() || rows[0].empty()) {
      failure_ = common::Status::failure(sql + ": no row");
      return false;
    }
    out = rows[0][0];
    return true;
  }
  const common::Status& failure() const { return failure_; }

 private:
  Session& session_;
  common::Status failure_;
};

// The amounts are sums of doubles, so exact equality would be too strict. The tolerance is half a
// cent plus a billionth of a: at 1000000 it is 0.005 + 0.001 = 0.006, and at small amounts a
// difference of one cent still fails.
bool same_amount(double a, double b) { return std::fabs(a - b) <= 0.005 + 1e-9 * std::fabs(a); }

// count, min and max of a district's new order numbers below next_o_id, in windows.
struct NewOrderSpan {
  // low and high have no meaning while count is 0, so the conditions test count first.
  long long count = 0, low = 0, high = 0;
};

}  // namespace

bool CheckResult::passed() const {
  return std::all_of(conditions.begin(), conditions.end(),
                     [](const ConditionResult& c) { return c.failing.empty(); });
}

std::string CheckResult::report() const {
  static const char* const WHAT[] = {
      "W_YTD increase = sum of D_YTD increases",
      "D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID)",
      "max(NO_O_ID) - min(NO_O_ID) + 1 = count of NEW_ORDERS",
      "sum(O_OL_CNT) = count of ORDER_LINE",
  };
  std::string text;
  for (const ConditionResult& c : conditions) {
    // The number picks the text in WHAT, so it has to lie between 1 and 4.
    text += "condition " + num(c.number) + " (" + WHAT[c.number - 1] + "): ";
    if (c.failing.empty()) {
      text += "PASSED\n";
      continue;
    }
    text += std::string("FAILED in ") + (c.number == 1 ? "warehouse" : "district");
    for (size_t i = 0; i < c.failing.size(); ++i) text += (i ? ", " : " ") + c.failing[i];
    text += "\n";
  }
  return text;
}

common::Status run_check(Session& session, SqlMode mode, int warehouses, CheckResult& result) {
  Reader read(session);
  // run_check reaches the conditions by position, number - 1, so this order matters. After an
  // early return the lists hold just what was found until then.
  result.conditions = {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
  std::map<std::pair<int, int>, double> baseline;
  std::vector<Row> rows;
  // The baseline may be missing (a load by other means): datagen's values then.
  if (session.query("select w_id, d_id, ytd from tpcc_baseline", rows) == Outcome::DONE) {
    for (const Row& row : rows) {
      baseline[{static_cast<int>(to_int(row[0])), static_cast<int>(to_int(row[1]))}] =
          to_double(row[2]);
    }
  }
  // District 0 stands for the warehouse's own w_ytd. A pair absent from the table falls back to
  // datagen's value as well, not just a missing table.
  auto base = [&](int w, int d) {
    auto found = baseline.find({w, d});
    return found == baseline.end() ? DATAGEN_YTD : found->second;
  };
  bool standard = mode == SqlMode::STANDARD;
  for (int w = 1; w <= warehouses; ++w) {
    std::string ws = num(w);
    std::string w_ytd;
    if (!read.value("select w_ytd from warehouse where w_id = " + ws, w_ytd)) return read.failure();
    if (!read.query("select d_id, d_ytd, d_next_o_id from district where d_w_id = " + ws, rows)) {
      return read.failure();
    }
    // A copy, because rows is the buffer that the queries in the district loop below overwrite.
    std::vector<Row> districts = rows;
    double district_increase = 0;
    // Without a baseline, ten districts at 3010.5 each give an increase of 10 * 10 = 100, so w_ytd
    // has to be 3100.5.
    for (const Row& row : districts) {
      district_increase += to_double(row[1]) - base(w, static_cast<int>(to_int(row[0])));
    }
    if (!same_amount(to_double(w_ytd) - base(w, 0), district_increase)) {
      result.conditions[0].failing.push_back(ws);
    }
    // The query sets no order, and sorting makes the failing names come out by district. Comparing
    // numbers puts district 10 after 9; as text it would come before 2.
    std::sort(districts.begin(), districts.end(),
              [](const Row& a, const Row& b) { return to_int(a[0]) < to_int(b[0]); });
    for (const Row& row : districts) {
      std::string ds = num(to_int(row[0]));
      long long next_o_id = to_int(row[2]);
      std::string name = ws + "/" + ds;
      std::string orders = " from orders where o_w_id = " + ws + " and o_d_id = " + ds;
      std::string new_orders = " from new_orders where no_w_id = " + ws + " and no_d_id = " + ds;
      // Condition 2 and 3.
      long long max_o_id = 0;
      NewOrderSpan span;
      std::string value;
      if (standard) {
        if (!read.value("select max(o_id)" + orders, value)) return read.failure();
        max_o_id = to_int(value);
        if (!read.query("select count(*), min(no_o_id), max(no_o_id)" + new_orders, rows)) {
          return read.failure();
        }
        span = {to_int(rows.at(0).at(0)), to_int(rows[0].at(1)), to_int(rows[0].at(2))};
      } else {
        // No order may be numbered next_o_id - 1 or above but next_o_id - 1 itself.
        if (!read.query("select o_id" + orders + " and o_id > " + num(next_o_id - 2), rows)) {
          return read.failure();
        }
        for (const Row& order : rows) max_o_id = std::max(max_o_id, to_int(order[0]));
        // No row means the newest order is missing, several mean that numbers at or above
        // next_o_id are in use. The -1 then fails the comparison below.
        if (rows.size() != 1) max_o_id = -1;
        // A window covers low + 1 to low + DELIVERY_WINDOW, so neighbouring windows neither
        // overlap nor leave a gap. The loop runs past next_o_id so that new orders numbered
        // somewhat too high are seen and fail condition 2.
        for (long long low = 0; low < next_o_id + DELIVERY_WINDOW; low += DELIVERY_WINDOW) {
          if (!read.query("select no_o_id" + new_orders + " and no_o_id > " + num(low) +
                              " and no_o_id < " + num(low + DELIVERY_WINDOW + 1),
                          rows)) {
            return read.failure();
          }
          for (const Row& no : rows) {
            long long o_id = to_int(no[0]);
            // The first row sets both ends; the initial 0 in low would otherwise win each min.
            span.low = span.count == 0 ? o_id : std::min(span.low, o_id);
            span.high = span.count == 0 ? o_id : std::max(span.high, o_id);
            ++span.count;
          }
        }
      }
      // A district without new orders skips the second part, since everything may have been
      // delivered.
      if (max_o_id != next_o_id - 1 || (span.count > 0 && span.high != next_o_id - 1)) {
        result.conditions[1].failing.push_back(name);
      }
      // New orders 2901 to 3000 span 100 numbers. With 2950 gone the ends still give 100 but the
      // count is 99, which reveals the gap.
      if (span.count > 0 && span.high - span.low + 1 != span.count) {
        result.conditions[2].failing.push_back(name);
      }
      // Condition 4.
      long long line_sum = 0;
      long long line_count = 0;
      std::string lines = " from order_line where ol_w_id = " + ws + " and ol_d_id = " + ds;
      if (standard) {
        if (!read.value("select sum(o_ol_cnt)" + orders, value)) return read.failure();
        line_sum = to_int(value);
        if (!read.value("select count(*)" + lines, value)) return read.failure();
        line_count = to_int(value);
      } else {
        // Both queries of a pass use the same order range, low + 1 to low + ORDER_WINDOW. With 15
        // lines an order, the second one returns at most 40 * 15 = 600 rows.
        for (long long low = 0; low < next_o_id; low += ORDER_WINDOW) {
          if (!read.query("select o_ol_cnt" + orders + " and o_id > " + num(low) + " and o_id < " +
                              num(low + ORDER_WINDOW + 1),
                          rows)) {
            return read.failure();
          }
          for (const Row& order : rows) line_sum += to_int(order[0]);
          if (!read.query("select ol_number" + lines + " and ol_o_id > " + num(low) +
                              " and ol_o_id < " + num(low + ORDER_WINDOW + 1),
                          rows)) {
            return read.failure();
          }
          // One row per order line comes back, so the number of rows is the count.
          line_count += static_cast<long long>(rows.size());
        }
      }
      if (line_sum != line_count) result.conditions[3].failing.push_back(name);
    }
  }
  return common::Status();
}

}  // namespace tpcc
