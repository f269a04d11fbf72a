/*
 * Reads a TPC-C database through simple selects over windows of keys and compares the rows in
 * memory, noting for each condition the places where it fails. run() first loads the recorded
 * start state, then goes through the warehouses district by district, joining orders, new orders
 * and order lines by order number, and balances and history by customer. Those passes also add up
 * payments by the place they were paid at and ordered quantities by supplying warehouse. The
 * payment and stock checks use these totals, so they come after the last warehouse. Without a
 * start state the conditions that need one are marked as not checked.
 */
#include "tpcc/consistency_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

#include "tpcc/start_state.h"

namespace tpcc {

namespace {

// datagen's w_ytd and d_ytd, the baseline when the load recorded none.
constexpr double DATAGEN_YTD = 3000.5;
// Keys one query covers, so that its reply stays below 8,191 bytes: orders of about 20 bytes a
// row; the lines of 8 orders (at most 120 lines of about 50 bytes); new orders of 5 bytes;
// customers of about 40 bytes; the history of 40 customers (one row each at the load, one more
// per payment); stock rows of about 25 bytes. A reply cut all the same is read again in halves.
constexpr long long ORDER_WINDOW = 300;
constexpr long long LINE_WINDOW = 8;
constexpr long long NEW_ORDER_WINDOW = 500;
constexpr long long CUSTOMER_WINDOW = 150;
constexpr long long HISTORY_WINDOW = 40;
constexpr long long STOCK_WINDOW = 200;
// The longest reply the protocol carries.
constexpr size_t REPLY_LIMIT = 8191;

std::string num(long long value) { return std::to_string(value); }
// Text that is no number gives 0, so a NULL that arrives as "NULL" or as an empty field reads as 0
// here; is_null must be asked first where the two differ.
long long to_int(const std::string& text) { return std::atoll(text.c_str()); }
double to_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
bool is_null(const std::string& field) { return field.empty() || field == "NULL"; }
std::string money_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}
// Half a cent absorbs the rounding of sums kept in doubles, and the relative part grows with the
// size of a: for a = 30,000,000 the allowed difference is 0.005 + 0.03 = 0.035.
bool same_amount(double a, double b) { return std::fabs(a - b) <= 0.005 + 1e-9 * std::fabs(a); }

// Queries over a session; each failure names its statement.
class Reader {
 public:
  explicit Reader(Session& session) : session_(session) {}
  // The rows of sql; fails with "SQL: WHY".
  common::Result<std::vector<Row>> query(const std::string& sql) {
    common::Result<std::vector<Row>> rows = session_.query(sql);
    if (!rows.ok()) return common::Status::failure(sql + ": " + rows.status().message());
    return rows;
  }
  // Passes take the rows of select_where + " and KEY > LOW and KEY < HIGH" for windows of keys
  // from 1 past to, then those of " and KEY > LAST" (the keys beyond). The windows start at
  // window keys, halve when a reply is cut and double after a reply of less than half the limit.
  common::Status scan(const std::string& select_where, const std::string& key, long long to,
                      long long window, const std::function<void(const std::vector<Row>&)>& take) {
    // low is the last key already read, so rows with a key of 0 or less are not seen. When no
    // reply is cut, a scan that starts at 300 keys widens to 600, 1,200 and so on, up to 64 times
    // the start, 19,200.
    long long low = 0;
    long long size = window;
    while (low < to) {
      // Both bounds are exclusive, hence the + 1: low 0 and size 300 ask for keys above 0 and
      // below 301, which are 1 to 300, and low then becomes 300.
      long long high = low + size + 1;
      std::string sql =
          select_where + " and " + key + " > " + num(low) + " and " + key + " < " + num(high);
      common::Result<std::vector<Row>> rows = session_.query(sql);
      const std::string& why = rows.status().message();
      // A cut reply is known only by how its message begins, so these two texts must match what
      // the session reports; with other wording the scan would fail instead of trying a smaller
      // window.
      bool cut =
          why.rfind("the result was cut", 0) == 0 || why.rfind("a reply of more than", 0) == 0;
      // The same low is read again with half the keys, and take has not seen the cut rows, so
      // nothing is counted twice. A window of one key cannot shrink, so a cut there ends the scan
      // as a failure.
      if (!rows.ok() && !rows.status().is_refused() && size > 1 && cut) {
        size = std::max(1LL, size / 2);
        continue;
      }
      if (!rows.ok()) return common::Status::failure(sql + ": " + why);
      take(*rows);
      low = high - 1;
      // A reply of less than half the limit: the next window may be twice as wide (a table
      // without an index on the key, history, is scanned once per window).
      if (session_.reply().size() < REPLY_LIMIT / 2 && size < 64 * window) size *= 2;
    }
    // Finds keys past the expected end, such as a stray new order 99999 in a district whose
    // numbers stop near 3000. It is a single query without windows, so a reply cut here fails the
    // scan.
    common::Result<std::vector<Row>> beyond =
        query(select_where + " and " + key + " > " + num(low));
    if (!beyond.ok()) return beyond.status();
    take(*beyond);
    return common::Status();
  }
  // For read_start, which has to tell a refused query from other failures; query() would replace
  // the status with a failure of its own.
  Session& session() { return session_; }

 private:
  Session& session_;
};

// A district as the load left it: orders from next_o_id on belong to the run, and those from
// first_new_o_id on were still undelivered. delivered is compared with orders less new orders, and
// history is the sum of h_amount at the load. The entry for d 0 is used for its history alone.
struct StartDistrict {
  long long next_o_id = 0, first_new_o_id = 0, delivered = 0;
  double history = 0;
};

// One order number as seen in three tables. Reading creates the entry from whichever table names
// the number first, so a new order or a line without an orders row still shows up, with exists
// false. carrier is 0 for an order without one; dated and undated count its lines with and without
// ol_delivery_d.
struct OrderFacts {
  bool exists = false;  // an orders row (else only lines or a new order name it)
  long long c_id = 0, carrier = 0, ol_cnt = 0;
  bool is_new = false;
  long long lines = 0, dated = 0, undated = 0;
  double amount = 0, dated_amount = 0;
};

// What a customer's rows say since the load.
struct CustomerFacts {
  // now is set by a customer row and start by a row of the start state; the fields ending in 0
  // hold the values at the load. An entry may have neither, when only an order or a history row
  // names the customer.
  bool now = false, start = false;
  double balance = 0, ytd = 0, balance0 = 0, ytd0 = 0, history0 = 0;
  long long deliveries = 0, deliveries0 = 0;
  double paid = 0;              // the sum of its history rows' h_amount
  double delivered_amount = 0;  // the lines of its orders delivered since the load
  double dated_amount = 0;      // the same, lines with a delivery date
  long long delivered = 0;      // its orders delivered since the load
};

// Serves for one run(): the maps below are added to while reading and are not emptied, so a second
// run on the same object would count payments and order lines twice.
class Check {
 public:
  Check(Session& session, int warehouses, CheckResult& result)
      : read_(session), warehouses_(warehouses), result_(result) {}
  common::Status run();

 private:
  // Only the last place is compared, which is enough to list a place once because the failures of
  // a condition arrive grouped by place: twenty bad orders in 1/4 give one entry. The text of the
  // first failure is kept and later ones are dropped.
  void fail(int condition, const std::string& place, const std::string& why) {
    ConditionResult& c = result_.condition(condition);
    if (c.failing.empty() || c.failing.back() != place) c.failing.push_back(place);
    if (c.first.empty()) c.first = why;
  }
  common::Status read_start();
  common::Status check_warehouse(int w);
  common::Status check_district(int w, int d, long long next_o_id, const StartDistrict& start);
  common::Status read_orders(int w, int d, long long to, long long run_from,
                             std::map<long long, OrderFacts>& orders);
  void check_orders(int w, int d, long long next_o_id, const StartDistrict& start,
                    const std::map<long long, OrderFacts>& orders,
                    std::map<long long, CustomerFacts>& customers);
  common::Status read_customers(int w, int d, std::map<long long, CustomerFacts>& customers);
  void check_customers(int w, int d, const std::map<long long, CustomerFacts>& customers);
  void check_payments();
  common::Status check_stock(int w);

  Reader read_;
  int warehouses_;
  CheckResult& result_;
  bool has_start_ = false;
  // How far the key windows reach when tpcc_scale gives no other numbers. Larger keys are still
  // read, by the last query of a scan.
  long long items_ = 100000, customers_ = 3000;
  std::map<std::pair<int, int>, double> baseline_;      // YTD as loaded; d 0: the warehouse's
  std::map<std::pair<int, int>, StartDistrict> start_;  // d 0: the warehouse's history
  std::map<std::pair<int, int>, double> ytd_;           // now
  std::map<std::pair<int, int>, double> paid_at_;       // history by paying warehouse, district
  // By supplying warehouse and item: the quantity ordered and the number of order lines, from the
  // run's orders alone.
  std::map<std::pair<int, long long>, std::pair<long long, long long>> stock_orders_;
};

// The baseline, the scale and the start state; has_start_ false when the start state is not
// there (a load by other means).
common::Status Check::read_start() {
  Session& session = read_.session();
  common::Result<std::vector<Row>> baseline =
      session.query("select w_id, d_id, ytd from tpcc_baseline");
  // A failure of any kind is passed over here: a key without a baseline is later taken as
  // DATAGEN_YTD. The scale below is treated the same way and keeps its defaults.
  if (baseline.ok()) {
    for (const Row& row : *baseline) {
      baseline_[{static_cast<int>(to_int(row[0])), static_cast<int>(to_int(row[1]))}] =
          to_double(row[2]);
    }
  }
  common::Result<std::vector<Row>> scale = session.query("select items, customers from tpcc_scale");
  if (scale.ok() && !scale->empty()) {
    items_ = std::max(1LL, to_int((*scale)[0][0]));
    customers_ = std::max(1LL, to_int((*scale)[0][1]));
  }
  has_start_ = true;
  for (int w = 1; w <= warehouses_; ++w) {
    common::Result<std::vector<Row>> rows = session.query(
        std::string("select d_id, next_o_id, first_new_o_id, history, delivered from ") +
        START_DISTRICT_TABLE + " where w_id = " + num(w));
    // A refused query or an empty answer means that there is no start state, and the check goes on
    // with less; any other failure ends it, since the state may exist and just not have been read.
    if (!rows.ok() && !rows.status().is_refused()) {
      return common::Status::failure("the start state: " + rows.status().message());
    }
    // One warehouse without start rows switches the start state off for the whole check, so that a
    // condition is either checked everywhere or marked as not checked.
    if (!rows.ok() || rows->empty()) {
      has_start_ = false;
      break;
    }
    for (const Row& row : *rows) {
      // The select lists history before delivered, while StartDistrict holds delivered before
      // history, so the columns are taken as 1, 2, 4, 3.
      start_[{w, static_cast<int>(to_int(row[0]))}] = {to_int(row[1]), to_int(row[2]),
                                                       to_int(row[4]), to_double(row[3])};
    }
  }
  if (!has_start_) {
    // Earlier warehouses may have filled entries before the loop stopped; without this,
    // check_warehouse would hand them on as a valid start. Conditions 1 to 6 remain, as they need
    // just the current rows and the baseline.
    start_.clear();
    for (int n : {7, 8, 9, 10, 11, 12, STOCK_CHECK, DELIVERIES_CHECK}) {
      result_.condition(n).checked = false;
    }
  }
  return common::Status();
}

common::Status Check::run() {
  result_.conditions.clear();
  // The entries must exist before read_start, which may already mark some of them as not checked.
  for (int n = 1; n <= DELIVERIES_CHECK; ++n) result_.conditions.push_back({n, {}, "", true});
  common::Status step = read_start();
  // The first failed read stops the check and its status is returned; result then holds what was
  // found so far, so it tells about consistency only when the status is ok.
  for (int w = 1; w <= warehouses_ && step.ok(); ++w) step = check_warehouse(w);
  if (step.ok() && has_start_) {
    // Must wait for the loop above: a customer's payment may belong to another warehouse, and an
    // order line may be supplied by another one, so the totals of a warehouse are complete only
    // when the last has been read.
    check_payments();
    for (int w = 1; w <= warehouses_ && step.ok(); ++w) step = check_stock(w);
  }
  return step;
}

common::Status Check::check_warehouse(int w) {
  std::string ws = num(w);
  common::Result<std::vector<Row>> warehouse =
      read_.query("select w_ytd from warehouse where w_id = " + ws);
  if (!warehouse.ok()) return warehouse.status();
  if (warehouse->empty()) {
    // Without this row the districts are not looked at either, and ytd_ gets no entry, which makes
    // check_payments pass over the warehouse.
    fail(1, ws, "warehouse " + ws + ": no warehouse row");
    return common::Status();
  }
  auto base = [&](int d) {
    auto found = baseline_.find({w, d});
    return found == baseline_.end() ? DATAGEN_YTD : found->second;
  };
  double w_ytd = to_double((*warehouse)[0][0]);
  ytd_[{w, 0}] = w_ytd;
  common::Result<std::vector<Row>> rows =
      read_.query("select d_id, d_ytd, d_next_o_id from district where d_w_id = " + ws);
  if (!rows.ok()) return rows.status();
  std::map<int, Row> districts;
  for (Row& row : *rows) districts[static_cast<int>(to_int(row[0]))] = std::move(row);
  double increase = 0;
  // Increases are compared, not totals, because the loaded amounts need not add up: with the
  // default baseline the warehouse starts at 3000.5 and ten districts at 30005 together. A payment
  // of 100 raises both sides by 100.
  for (const auto& [d, row] : districts) {
    increase += to_double(row[1]) - base(d);
    ytd_[{w, d}] = to_double(row[1]);
  }
  if (!same_amount(w_ytd - base(0), increase)) {
    fail(1, ws,
         "warehouse " + ws + ": w_ytd up " + money_text(w_ytd - base(0)) +
             ", its districts' d_ytd up " + money_text(increase));
  }
  // Counts through the district numbers instead of the rows found, so that a missing district is
  // noticed. Its orders and its customers' history are then not read, so the payment and stock
  // checks can fail as a consequence.
  for (int d = 1; d <= DISTRICTS; ++d) {
    std::string place = ws + "/" + num(d);
    auto found = districts.find(d);
    if (found == districts.end()) {
      fail(2, place, "district " + place + ": no district row");
      continue;
    }
    auto start = start_.find({w, d});
    StartDistrict none{0, 0, 0, 0};
    common::Status checked = check_district(w, d, to_int(found->second[2]),
                                            start == start_.end() ? none : start->second);
    if (!checked.ok()) return checked;
  }
  return common::Status();
}

// Fills orders from the three tables, in windows up to to. With a start state, lines of orders
// from run_from on are also added to stock_orders_, for check_stock.
common::Status Check::read_orders(int w, int d, long long to, long long run_from,
                                  std::map<long long, OrderFacts>& orders) {
  std::string ws = num(w);
  std::string ds = num(d);
  common::Status read =
      read_.scan("select o_id, o_c_id, o_carrier_id, o_ol_cnt from orders where o_w_id = " + ws +
                     " and o_d_id = " + ds,
                 "o_id", to, ORDER_WINDOW, [&](const std::vector<Row>& rows) {
                   for (const Row& row : rows) {
                     OrderFacts& o = orders[to_int(row[0])];
                     o.exists = true;
                     o.c_id = to_int(row[1]);
                     // 0 stands for "not delivered" from here on, so a stored carrier of 0 would
                     // count as unset too.
                     o.carrier = is_null(row[2]) ? 0 : to_int(row[2]);
                     o.ol_cnt = to_int(row[3]);
                   }
                 });
  if (!read.ok()) return read;
  read = read_.scan("select no_o_id from new_orders where no_w_id = " + ws + " and no_d_id = " + ds,
                    "no_o_id", to, NEW_ORDER_WINDOW, [&](const std::vector<Row>& rows) {
                      for (const Row& row : rows) orders[to_int(row[0])].is_new = true;
                    });
  if (!read.ok()) return read;
  return read_.scan(
      "select ol_o_id, ol_i_id, ol_supply_w_id, ol_delivery_d, ol_quantity, ol_amount from "
      "order_line where ol_w_id = " +
          ws + " and ol_d_id = " + ds,
      "ol_o_id", to, LINE_WINDOW, [&](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
          long long o_id = to_int(row[0]);
          OrderFacts& o = orders[o_id];
          double amount = to_double(row[5]);
          ++o.lines;
          o.amount += amount;
          if (is_null(row[3])) {
            ++o.undated;
          } else {
            ++o.dated;
            o.dated_amount += amount;
          }
          // Lines from the load are left out because the recorded stock is the state after the
          // load. The key is the line's supplying warehouse, not w, since that is whose stock row
          // changes.
          if (has_start_ && o_id >= run_from) {
            auto& stock = stock_orders_[{static_cast<int>(to_int(row[2])), to_int(row[1])}];
            stock.first += to_int(row[4]);
            ++stock.second;
          }
        }
      });
}

common::Status Check::check_district(int w, int d, long long next_o_id,
                                     const StartDistrict& start) {
  std::map<long long, OrderFacts> orders;
  // Taking the larger number keeps the windows over the orders that existed at the load even if
  // d_next_o_id was moved down; rows above it come with the last query of each scan.
  long long to = std::max(next_o_id, start.next_o_id) + 1;
  common::Status read = read_orders(w, d, to, has_start_ ? start.next_o_id : 0, orders);
  if (!read.ok()) return read;
  std::map<long long, CustomerFacts> customers;
  // check_orders comes first because it puts the delivered amounts and counts into customers;
  // read_customers adds the balances and payments to the same entries, and check_customers then
  // compares the two.
  check_orders(w, d, next_o_id, start, orders, customers);
  read = read_customers(w, d, customers);
  if (!read.ok()) return read;
  if (has_start_) check_customers(w, d, customers);
  return common::Status();
}

// Goes once through the district's orders, checking conditions 5 to 7 on each order and gathering
// the sums for 2, 3, 4 and 11, which are judged after the loop. It also credits each customer with
// the orders delivered since the load.
void Check::check_orders(int w, int d, long long next_o_id, const StartDistrict& start,
                         const std::map<long long, OrderFacts>& orders,
                         std::map<long long, CustomerFacts>& customers) {
  std::string place = num(w) + "/" + num(d);
  long long max_o_id = 0, new_count = 0, new_low = 0, new_high = 0, order_count = 0;
  long long ol_cnt_sum = 0, line_count = 0, delivered = 0;
  for (const auto& [o_id, o] : orders) {
    std::string order = "order " + place + "/" + num(o_id);
    if (o.exists) {
      max_o_id = std::max(max_o_id, o_id);
      ++order_count;
      ol_cnt_sum += o.ol_cnt;
    }
    if (o.is_new) {
      new_low = new_count == 0 ? o_id : std::min(new_low, o_id);
      new_high = std::max(new_high, o_id);
      ++new_count;
    }
    // Counted before orders without a row are skipped, so stray lines also upset the sum of
    // condition 4.
    line_count += o.lines;
    if (!o.exists) {
      if (o.is_new) fail(5, place, "new order " + place + "/" + num(o_id) + " of no order");
      if (o.lines > 0)
        fail(6, place, num(o.lines) + " order lines of no order " + place + "/" + num(o_id));
      continue;
    }
    // Exactly one of the two must hold: no carrier, or no new_orders row. Carrier 3 with a
    // new_orders row fails, and so does no carrier without such a row.
    if ((o.carrier == 0) != o.is_new) {
      fail(5, place,
           order + ": o_carrier_id " + num(o.carrier) +
               (o.is_new ? " and a new_orders row" : " and no new_orders row"));
    }
    if (o.ol_cnt != o.lines) {
      fail(6, place, order + ": o_ol_cnt " + num(o.ol_cnt) + ", " + num(o.lines) + " order lines");
    }
    if (!has_start_) continue;
    if (o.carrier != 0 && o.undated > 0) {
      fail(7, place,
           order + ": o_carrier_id " + num(o.carrier) + " and " + num(o.undated) +
               " lines without ol_delivery_d");
    }
    // Asked of the run's own orders only; an undelivered order from the load may have dated lines
    // without failing.
    if (o.carrier == 0 && o_id >= start.next_o_id && o.dated > 0) {
      fail(7, place, order + ": no carrier and " + num(o.dated) + " lines with ol_delivery_d");
    }
    // Orders below first_new_o_id were delivered at the load, so their amounts are already in the
    // start balances. With first_new_o_id 2901, order 2900 is left out, and 2901 counts as
    // delivered by the run once it has a carrier.
    if (o_id < start.first_new_o_id) continue;
    CustomerFacts& c = customers[o.c_id];
    if (o.carrier != 0) {
      ++delivered;
      ++c.delivered;
      c.delivered_amount += o.amount;
    }
    // A loaded order still without a carrier is kept out, so that dates it had from the load do
    // not look like a change of its customer's balance.
    if (o_id >= start.next_o_id || o.carrier != 0) c.dated_amount += o.dated_amount;
  }
  // With no new orders left there is no max(no_o_id) to compare, and just the highest order
  // counts. For d_next_o_id 3001 both maxima must be 3000; a district without orders must be at 1.
  if (max_o_id != next_o_id - 1 || (new_count > 0 && new_high != next_o_id - 1)) {
    fail(2, place,
         "district " + place + ": d_next_o_id " + num(next_o_id) + ", max(o_id) " + num(max_o_id) +
             ", max(no_o_id) " + num(new_high));
  }
  // The numbers must have no gap: 2901 to 3000 need 3000 - 2901 + 1 = 100 rows, and deleting 2990
  // leaves 99.
  if (new_count > 0 && new_high - new_low + 1 != new_count) {
    fail(3, place,
         "district " + place + ": new orders " + num(new_low) + " to " + num(new_high) + ", " +
             num(new_count) + " rows");
  }
  // Coarser than condition 6: one order's o_ol_cnt raised by 1 and another's lowered by 1 leave
  // this sum right, and only condition 6 sees them.
  if (ol_cnt_sum != line_count) {
    fail(4, place,
         "district " + place + ": sum(o_ol_cnt) " + num(ol_cnt_sum) + ", " + num(line_count) +
             " order lines");
  }
  // Example: with 2900 delivered at the load, 3010 orders and 105 new orders now give 2905, up 5,
  // so five orders from first_new_o_id on must have a carrier.
  if (has_start_ && order_count - new_count - start.delivered != delivered) {
    fail(11, place,
         "district " + place + ": orders less new orders up " +
             num(order_count - new_count - start.delivered) + ", " + num(delivered) +
             " orders delivered");
  }
}

// Adds three sources to the entries check_orders began: the customer rows, the history and, with a
// start state, the recorded customers.
common::Status Check::read_customers(int w, int d, std::map<long long, CustomerFacts>& customers) {
  std::string ws = num(w);
  std::string ds = num(d);
  common::Status read = read_.scan(
      "select c_id, c_balance, c_ytd_payment, c_delivery_cnt from customer where "
      "c_w_id = " +
          ws + " and c_d_id = " + ds,
      "c_id", customers_, CUSTOMER_WINDOW, [&](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
          CustomerFacts& c = customers[to_int(row[0])];
          c.now = true;
          c.balance = to_double(row[1]);
          c.ytd = to_double(row[2]);
          c.deliveries = to_int(row[3]);
        }
      });
  if (!read.ok()) return read;
  // Every history row is read once, under its customer's district: its amount goes to its
  // customer and to the warehouse and district it was paid at.
  read = read_.scan("select h_c_id, h_d_id, h_w_id, h_amount from history where h_c_w_id = " + ws +
                        " and h_c_d_id = " + ds,
                    "h_c_id", customers_, HISTORY_WINDOW, [&](const std::vector<Row>& rows) {
                      for (const Row& row : rows) {
                        double amount = to_double(row[3]);
                        customers[to_int(row[0])].paid += amount;
                        int paid_w = static_cast<int>(to_int(row[2]));
                        paid_at_[{paid_w, static_cast<int>(to_int(row[1]))}] += amount;
                        // d 0 collects the whole warehouse, matching the keys of ytd_, baseline_
                        // and start_.
                        paid_at_[{paid_w, 0}] += amount;
                      }
                    });
  if (!read.ok()) return read;
  if (!has_start_) return common::Status();
  return read_.scan(std::string("select c_id, balance, ytd_payment, delivery_cnt, history from ") +
                        START_CUSTOMER_TABLE + " where w_id = " + ws + " and d_id = " + ds,
                    "c_id", customers_, CUSTOMER_WINDOW, [&](const std::vector<Row>& rows) {
                      for (const Row& row : rows) {
                        CustomerFacts& c = customers[to_int(row[0])];
                        c.start = true;
                        c.balance0 = to_double(row[1]);
                        c.ytd0 = to_double(row[2]);
                        c.deliveries0 = to_int(row[3]);
                        c.history0 = to_double(row[4]);
                      }
                    });
}

void Check::check_customers(int w, int d, const std::map<long long, CustomerFacts>& customers) {
  std::string place = num(w) + "/" + num(d);
  for (const auto& [c_id, c] : customers) {
    std::string customer = "customer " + place + "/" + num(c_id);
    if (!c.now && !c.start) continue;  // a customer the population leaves out
    if (!c.now || !c.start) {
      std::string why = customer + (c.now ? ": not in the load" : ": no customer row");
      fail(10, place, why);
      fail(DELIVERIES_CHECK, place, why);
      continue;
    }
    // paid sums the customer's whole history, so the part from the load is taken off. Example:
    // balance -10 and history 10 at the load, then a payment of 50 and a delivered order of 120
    // give balance 60; the change of 70 equals 120 - (60 - 10).
    double paid = c.paid - c.history0;
    if (!same_amount(c.balance - c.balance0, c.delivered_amount - paid)) {
      fail(10, place,
           customer + ": c_balance changed by " + money_text(c.balance - c.balance0) +
               ", delivered " + money_text(c.delivered_amount) + " less paid " + money_text(paid));
    }
    // A payment lowers c_balance and raises c_ytd_payment by the same amount, so it cancels out
    // and the delivered lines remain: in the example above, 60 + 60 + 10 - 10 = 120. As only dated
    // lines count here, a delivered line that lost its date fails this condition but not 10.
    double both = c.balance + c.ytd - c.balance0 - c.ytd0;
    if (!same_amount(both, c.dated_amount)) {
      fail(12, place,
           customer + ": c_balance + c_ytd_payment changed by " + money_text(both) +
               ", delivered lines " + money_text(c.dated_amount));
    }
    if (c.deliveries - c.deliveries0 != c.delivered) {
      fail(DELIVERIES_CHECK, place,
           customer + ": c_delivery_cnt up " + num(c.deliveries - c.deliveries0) + ", " +
               num(c.delivered) + " orders delivered");
    }
  }
}

// Compares the rise of each YTD with the history paid there since the load: d 0 is the warehouse,
// condition 8, and the others are districts, condition 9.
void Check::check_payments() {
  for (int w = 1; w <= warehouses_; ++w) {
    for (int d = 0; d <= DISTRICTS; ++d) {
      auto now = ytd_.find({w, d});
      // The row is missing, which condition 1 or 2 has already reported.
      if (now == ytd_.end()) continue;
      auto base = baseline_.find({w, d});
      double increase = now->second - (base == baseline_.end() ? DATAGEN_YTD : base->second);
      // A place without payments, or without a start entry, gets 0 from the map.
      double paid = paid_at_[{w, d}] - start_[{w, d}].history;
      std::string place = d == 0 ? num(w) : num(w) + "/" + num(d);
      if (!same_amount(increase, paid)) {
        fail(d == 0 ? 8 : 9, place,
             (d == 0 ? "warehouse " : "district ") + place + ": " + (d == 0 ? "w_ytd" : "d_ytd") +
                 " up " + money_text(increase) + ", new history " + money_text(paid));
      }
    }
  }
}

// Joins the current and the recorded stock rows by item and checks that they differ by just what
// the run's order lines took from this warehouse.
common::Status Check::check_stock(int w) {
  std::string ws = num(w);
  struct Stock {
    bool now = false, start = false;
    long long quantity = 0, order_cnt = 0, quantity0 = 0, order_cnt0 = 0;
    double ytd = 0, ytd0 = 0;
  };
  std::map<long long, Stock> stock;
  common::Status read =
      read_.scan("select s_i_id, s_quantity, s_ytd, s_order_cnt from stock where s_w_id = " + ws,
                 "s_i_id", items_, STOCK_WINDOW, [&](const std::vector<Row>& rows) {
                   for (const Row& row : rows) {
                     Stock& s = stock[to_int(row[0])];
                     s.now = true;
                     s.quantity = to_int(row[1]);
                     s.ytd = to_double(row[2]);
                     s.order_cnt = to_int(row[3]);
                   }
                 });
  if (!read.ok()) return read;
  read = read_.scan(std::string("select i_id, quantity, ytd, order_cnt from ") + START_STOCK_TABLE +
                        " where w_id = " + ws,
                    "i_id", items_, STOCK_WINDOW, [&](const std::vector<Row>& rows) {
                      for (const Row& row : rows) {
                        Stock& s = stock[to_int(row[0])];
                        s.start = true;
                        s.quantity0 = to_int(row[1]);
                        s.ytd0 = to_double(row[2]);
                        s.order_cnt0 = to_int(row[3]);
                      }
                    });
  if (!read.ok()) return read;
  for (const auto& [i_id, s] : stock) {
    std::string row = "stock " + ws + "/" + num(i_id);
    if (!s.now || !s.start) {
      fail(STOCK_CHECK, ws, row + (s.now ? ": not in the load" : ": no stock row"));
      continue;
    }
    auto ordered = stock_orders_.find({w, i_id});
    long long quantity = ordered == stock_orders_.end() ? 0 : ordered->second.first;
    long long lines = ordered == stock_orders_.end() ? 0 : ordered->second.second;
    // A New-Order adds 91 when the stock would run low, so the quantity is known only up to
    // multiples of 91. Loaded 20, then orders of 5 and 8: 15, then 7 + 91 = 98, and both 98 and 20
    // - 13 leave 7. The second % is needed because C++ gives a negative remainder for a negative
    // number: 10 - 30 = -20 becomes 71.
    long long expected = ((s.quantity0 - quantity) % 91 + 91) % 91;
    // s_ytd must rise by the quantity ordered and s_order_cnt by the number of lines; an item
    // nobody ordered must be unchanged in both.
    if (!same_amount(s.ytd - s.ytd0, static_cast<double>(quantity)) ||
        s.order_cnt - s.order_cnt0 != lines || s.quantity % 91 != expected) {
      fail(STOCK_CHECK, ws,
           row + ": s_ytd up " + money_text(s.ytd - s.ytd0) + ", s_order_cnt up " +
               num(s.order_cnt - s.order_cnt0) + ", s_quantity " + num(s.quantity) + " (loaded " +
               num(s.quantity0) + "); the run's " + num(lines) + " order lines for it order " +
               num(quantity));
    }
  }
  return common::Status();
}

}  // namespace

// A condition that was not checked has no failing place and so does not stand in the way of
// passing; report() is where the difference shows.
bool CheckResult::passed() const {
  return std::all_of(conditions.begin(), conditions.end(),
                     [](const ConditionResult& c) { return c.failing.empty(); });
}

std::string CheckResult::report() const {
  // Indexed by number - 1, so the texts must stay in the order of the condition numbers, with one
  // for each number up to DELIVERIES_CHECK.
  static const char* const WHAT[] = {
      "W_YTD increase = sum of D_YTD increases",
      "D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID)",
      "max(NO_O_ID) - min(NO_O_ID) + 1 = count of NEW_ORDERS",
      "sum(O_OL_CNT) = count of ORDER_LINE",
      "O_CARRIER_ID unset exactly for the orders in NEW_ORDERS",
      "O_OL_CNT = count of the order's ORDER_LINE",
      "OL_DELIVERY_D set exactly when O_CARRIER_ID is",
      "W_YTD increase = sum of new H_AMOUNT of the warehouse",
      "D_YTD increase = sum of new H_AMOUNT of the district",
      "C_BALANCE change = delivered OL_AMOUNT - new H_AMOUNT",
      "count(ORDERS) - count(NEW_ORDERS) grows by the deliveries",
      "C_BALANCE + C_YTD_PAYMENT change = delivered OL_AMOUNT",
      "S_YTD, S_ORDER_CNT and S_QUANTITY follow the new ORDER_LINE",
      "C_DELIVERY_CNT increase = the customer's delivered orders",
  };
  std::string text;
  for (const ConditionResult& c : conditions) {
    if (c.number == STOCK_CHECK) {
      text += "stock check (";
    } else if (c.number == DELIVERIES_CHECK) {
      text += "deliveries check (";
    } else {
      text += "condition " + num(c.number) + " (";
    }
    text += std::string(WHAT[c.number - 1]) + "): ";
    if (!c.checked) {
      text += "NOT CHECKED (the load recorded no start state)\n";
      continue;
    }
    if (c.failing.empty()) {
      text += "PASSED\n";
      continue;
    }
    // Must agree with the places given to fail(): these three pass a warehouse number, the others
    // warehouse/district.
    bool by_warehouse = c.number == 1 || c.number == 8 || c.number == STOCK_CHECK;
    text += std::string("FAILED in ") + (by_warehouse ? "warehouse" : "district");
    for (size_t i = 0; i < c.failing.size(); ++i) text += (i ? ", " : " ") + c.failing[i];
    if (!c.first.empty()) text += "; first: " + c.first;
    text += "\n";
  }
  return text;
}

// The mode is not used, as the same simple selects serve both. A failed status means that the data
// could not be read; inconsistencies come back in result with an ok status.
common::Status run_check(Session& session, SqlMode, int warehouses, CheckResult& result) {
  Check check(session, warehouses, result);
  return check.run();
}

}  // namespace tpcc
