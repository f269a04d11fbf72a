#include "tpcc/transactions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tpcc {

namespace {

std::string num(long long value) { return std::to_string(value); }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

long long to_int(const std::string& field) { return std::atoll(field.c_str()); }

// The value of a column that may be NULL (shown as "NULL" or empty): 0 then.
long long to_int_or_zero(const std::string& field) {
  return field == "NULL" || field.empty() ? 0 : to_int(field);
}

std::string customer_key(int w_id, int d_id, int c_id) {
  return " where c_w_id = " + num(w_id) + " and c_d_id = " + num(d_id) + " and c_id = " + num(c_id);
}

}  // namespace

std::string money(long long cents) {
  std::string sign = cents < 0 ? "-" : "";
  long long magnitude = cents < 0 ? -cents : cents;
  std::string fraction = num(magnitude % 100);
  if (fraction.size() < 2) fraction = "0" + fraction;
  return sign + num(magnitude / 100) + "." + fraction;
}

long long to_cents(const std::string& field) {
  return std::llround(std::strtod(field.c_str(), nullptr) * 100);
}

int DeliveryHints::lowest(int w_id, int d_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = delivered_.find({w_id, d_id});
  return found == delivered_.end() ? 0 : found->second;
}

void DeliveryHints::delivered(int w_id, int d_id, int o_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& lowest = delivered_[{w_id, d_id}];
  lowest = std::max(lowest, o_id);
}

bool Transactions::exec(const std::string& sql) {
  Outcome outcome = session_.execute(sql);
  if (outcome == Outcome::DONE) return true;
  failure_kind_ = outcome == Outcome::BROKEN ? TxResult::BROKEN : TxResult::ERROR_REPLY;
  failure_ = session_.failure();
  return false;
}

bool Transactions::query(const std::string& sql, std::vector<Row>& rows) {
  Outcome outcome = session_.query(sql, rows);
  if (outcome == Outcome::DONE) return true;
  failure_kind_ = outcome == Outcome::BROKEN ? TxResult::BROKEN : TxResult::ERROR_REPLY;
  failure_ = session_.failure();
  return false;
}

bool Transactions::query_row(const std::string& sql, Row& row) {
  if (!query(sql, rows_)) return false;
  if (rows_.empty()) {
    failure_kind_ = TxResult::ERROR_REPLY;
    failure_ = "no row: " + sql;
    return false;
  }
  row = std::move(rows_[0]);
  return true;
}

TxResult Transactions::failed() {
  TxResult result{failure_kind_, failure_};
  if (failure_kind_ != TxResult::BROKEN && session_.execute("rollback") == Outcome::BROKEN) {
    result = {TxResult::BROKEN, session_.failure()};
  }
  return result;
}

TxResult Transactions::commit() {
  if (!exec("commit")) return failed();
  return {};
}

int Transactions::find_customer(int w_id, int d_id, const CustomerChoice& choice) {
  if (!choice.by_name) return choice.c_id;
  std::string where = " from customer where c_w_id = " + num(w_id) + " and c_d_id = " + num(d_id) +
                      " and c_last = " + quoted(choice.c_last);
  std::vector<Row> rows;
  if (mode_ == SqlMode::STANDARD) {
    if (!query("select c_id, c_first" + where + " order by c_first, c_id", rows)) return -1;
  } else {
    if (!query("select c_id, c_first" + where, rows)) return -1;
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      if (a[1] != b[1]) return a[1] < b[1];
      return to_int(a[0]) < to_int(b[0]);
    });
  }
  if (rows.empty()) {
    failure_kind_ = TxResult::ERROR_REPLY;
    failure_ = "no row: customer " + choice.c_last;
    return -1;
  }
  return static_cast<int>(to_int(rows[(rows.size() - 1) / 2][0]));
}

TxResult Transactions::new_order(const NewOrderInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  std::string district = " where d_w_id = " + w + " and d_id = " + d;
  Row row;
  if (!exec(begin_)) return failed();
  if (!query_row("select w_tax from warehouse where w_id = " + w, row)) return failed();
  // The counter is taken first: its row lock orders concurrent New-Orders of the district.
  if (!exec("update district set d_next_o_id = d_next_o_id + 1" + district)) return failed();
  if (!query_row("select d_tax, d_next_o_id from district" + district, row)) return failed();
  std::string o_id = num(to_int(row[1]) - 1);
  if (!query_row("select c_discount, c_last, c_credit from customer" +
                     customer_key(in.w_id, in.d_id, in.c_id),
                 row)) {
    return failed();
  }
  bool all_local = std::all_of(in.lines.begin(), in.lines.end(), [&](const NewOrderLine& line) {
    return line.supply_w_id == in.w_id;
  });
  if (!exec("insert into orders values (" + o_id + ", " + d + ", " + w + ", " + num(in.c_id) +
            ", '" + in.entry_d + "', 0, " + num(static_cast<long long>(in.lines.size())) + ", " +
            (all_local ? "1" : "0") + ")")) {
    return failed();
  }
  if (!exec("insert into new_orders values (" + o_id + ", " + d + ", " + w + ")")) return failed();
  char dist_column[16];
  std::snprintf(dist_column, sizeof dist_column, "s_dist_%02d", in.d_id);
  // The items in the order's sequence; the unused one rolls the order back before any stock is
  // touched.
  std::vector<double> prices;
  for (const NewOrderLine& line : in.lines) {
    std::string i_id = num(line.i_id);
    if (!query("select i_price, i_name, i_data from item where i_id = " + i_id, rows_)) {
      return failed();
    }
    if (rows_.empty()) {
      if (!in.rollback) {
        failure_kind_ = TxResult::ERROR_REPLY;
        failure_ = "no row: item " + i_id;
        return failed();
      }
      if (!exec("rollback")) return {failure_kind_, failure_};
      return {TxResult::ROLLED_BACK, ""};
    }
    prices.push_back(std::strtod(rows_[0][0].c_str(), nullptr));
  }
  // The stock rows in the order of their keys, so that two New-Orders never wait for each other
  // in a circle (a deadlock stalls every terminal of the warehouse until the server breaks it).
  std::vector<size_t> by_key(in.lines.size());
  for (size_t n = 0; n < by_key.size(); ++n) by_key[n] = n;
  std::stable_sort(by_key.begin(), by_key.end(), [&](size_t a, size_t b) {
    return std::make_pair(in.lines[a].supply_w_id, in.lines[a].i_id) <
           std::make_pair(in.lines[b].supply_w_id, in.lines[b].i_id);
  });
  std::vector<std::string> dist_info(in.lines.size());
  for (size_t n : by_key) {
    const NewOrderLine& line = in.lines[n];
    std::string stock_key =
        " where s_w_id = " + num(line.supply_w_id) + " and s_i_id = " + num(line.i_id);
    if (!update_stock(line, in.w_id, stock_key, dist_column, row)) return failed();
    dist_info[n] = row[1];
  }
  for (size_t n = 0; n < in.lines.size(); ++n) {
    const NewOrderLine& line = in.lines[n];
    long long amount = std::llround(line.quantity * prices[n] * 100);
    if (!exec("insert into order_line values (" + o_id + ", " + d + ", " + w + ", " +
              num(static_cast<long long>(n + 1)) + ", " + num(line.i_id) + ", " +
              num(line.supply_w_id) + ", NULL, " + num(line.quantity) + ", " + money(amount) +
              ", " + quoted(dist_info[n]) + ")")) {
      return failed();
    }
  }
  return commit();
}

bool Transactions::update_stock(const NewOrderLine& line, int w_id, const std::string& stock_key,
                                const char* dist_column, Row& row) {
  std::string q = num(line.quantity);
  std::string counts = "s_ytd = s_ytd + " + q + ", s_order_cnt = s_order_cnt + 1" +
                       (line.supply_w_id != w_id ? ", s_remote_cnt = s_remote_cnt + 1" : "");
  std::string read = "select s_data, " + std::string(dist_column) + " from stock" + stock_key;
  if (mode_ == SqlMode::STANDARD) {
    // One update decides the +91 rule on the stored value, under the row's lock.
    return exec("update stock set s_quantity = case when s_quantity >= " + num(line.quantity + 10) +
                " then s_quantity - " + q + " else s_quantity - " + q + " + 91 end, " + counts +
                stock_key) &&
           query_row(read, row);
  }
  // The relative update takes the row's lock first; the quantity read after it is the stored
  // one, which no other transaction can change before this one ends.
  Row quantity;
  if (!exec("update stock set " + counts + stock_key)) return false;
  if (!query_row("select s_quantity from stock" + stock_key, quantity)) return false;
  long long now = to_int(quantity[0]);
  now = now >= line.quantity + 10 ? now - line.quantity : now - line.quantity + 91;
  return exec("update stock set s_quantity = " + num(now) + stock_key) && query_row(read, row);
}

TxResult Transactions::payment(const PaymentInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  std::string amount = money(in.amount_cents);
  Row warehouse;
  Row district;
  Row customer;
  if (!exec(begin_)) return failed();
  if (!exec("update warehouse set w_ytd = w_ytd + " + amount + " where w_id = " + w)) {
    return failed();
  }
  if (!query_row("select w_name, w_street_1, w_street_2, w_city, w_state, w_zip from warehouse "
                 "where w_id = " +
                     w,
                 warehouse)) {
    return failed();
  }
  std::string district_key = " where d_w_id = " + w + " and d_id = " + d;
  if (!exec("update district set d_ytd = d_ytd + " + amount + district_key)) return failed();
  if (!query_row("select d_name, d_street_1, d_street_2, d_city, d_state, d_zip from district" +
                     district_key,
                 district)) {
    return failed();
  }
  int c_id = find_customer(in.c_w_id, in.c_d_id, in.customer);
  if (c_id < 0) return failed();
  std::string key = customer_key(in.c_w_id, in.c_d_id, c_id);
  if (!query_row("select c_first, c_middle, c_last, c_street_1, c_street_2, c_city, c_state, "
                 "c_zip, c_phone, c_since, c_credit, c_credit_lim, c_discount, c_balance "
                 "from customer" +
                     key,
                 customer)) {
    return failed();
  }
  if (!exec("update customer set c_balance = c_balance - " + amount +
            ", c_ytd_payment = c_ytd_payment + " + amount + ", c_payment_cnt = c_payment_cnt + 1" +
            key)) {
    return failed();
  }
  if (customer[10] == "BC") {
    Row data;
    if (!query_row("select c_data from customer" + key, data)) return failed();
    std::string text = num(c_id) + " " + num(in.c_d_id) + " " + num(in.c_w_id) + " " + d + " " + w +
                       " " + amount + " | " + data[0];
    if (text.size() > 500) text.resize(500);
    if (!exec("update customer set c_data = " + quoted(text) + key)) return failed();
  }
  std::string h_data = warehouse[0] + "    " + district[0];
  if (!exec("insert into history values (" + num(c_id) + ", " + num(in.c_d_id) + ", " +
            num(in.c_w_id) + ", " + d + ", " + w + ", '" + in.date + "', " + amount + ", " +
            quoted(h_data) + ")")) {
    return failed();
  }
  return commit();
}

TxResult Transactions::order_status(const OrderStatusInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  Row row;
  if (!exec(begin_)) return failed();
  int c_id = find_customer(in.w_id, in.d_id, in.customer);
  if (c_id < 0) return failed();
  if (!query_row("select c_balance, c_first, c_middle, c_last from customer" +
                     customer_key(in.w_id, in.d_id, c_id),
                 row)) {
    return failed();
  }
  std::string orders = "select o_id, o_entry_d, o_carrier_id from orders where o_w_id = " + w +
                       " and o_d_id = " + d + " and o_c_id = " + num(c_id);
  long long o_id = 0;
  if (mode_ == SqlMode::STANDARD) {
    if (!query(orders + " order by o_id desc limit 1", rows_)) return failed();
    if (!rows_.empty()) o_id = to_int(rows_[0][0]);
  } else {
    if (!query(orders, rows_)) return failed();
    for (const Row& order : rows_) o_id = std::max(o_id, to_int(order[0]));
  }
  // A customer of a partial population may have no order: then there are no lines to show.
  if (o_id > 0 &&
      !query("select ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d from "
             "order_line where ol_w_id = " +
                 w + " and ol_d_id = " + d + " and ol_o_id = " + num(o_id),
             rows_)) {
    return failed();
  }
  return commit();
}

int Transactions::oldest_new_order(int w_id, int d_id) {
  std::string where =
      " from new_orders where no_w_id = " + num(w_id) + " and no_d_id = " + num(d_id);
  if (mode_ == SqlMode::STANDARD) {
    Row row;
    if (!query_row("select min(no_o_id)" + where, row)) return -1;
    return static_cast<int>(to_int_or_zero(row[0]));
  }
  long long next_o_id = -1;  // read when the first window holds nothing
  for (long long low = hints_.lowest(w_id, d_id);; low += DELIVERY_WINDOW) {
    if (!query("select no_o_id" + where + " and no_o_id > " + num(low) + " and no_o_id < " +
                   num(low + DELIVERY_WINDOW + 1),
               rows_)) {
      return -1;
    }
    if (!rows_.empty()) {
      long long lowest = to_int(rows_[0][0]);
      for (const Row& row : rows_) lowest = std::min(lowest, to_int(row[0]));
      return static_cast<int>(lowest);
    }
    if (next_o_id < 0) {
      Row row;
      if (!query_row("select d_next_o_id from district where d_w_id = " + num(w_id) +
                         " and d_id = " + num(d_id),
                     row)) {
        return -1;
      }
      next_o_id = to_int(row[0]);
    }
    if (low + DELIVERY_WINDOW + 1 >= next_o_id) return 0;
  }
}

TxResult Transactions::delivery(const DeliveryInput& in) {
  std::string w = num(in.w_id);
  std::vector<std::pair<int, int>> delivered;
  int skipped = 0;
  if (!exec(begin_)) return failed();
  for (int d_id = 1; d_id <= DISTRICTS; ++d_id) {
    std::string d = num(d_id);
    int o_id = oldest_new_order(in.w_id, d_id);
    if (o_id < 0) return failed();
    if (o_id == 0) {  // no new order in this district: skipped
      ++skipped;
      continue;
    }
    std::string o = num(o_id);
    Row row;
    // Take the new order's row lock, then see whether it is still there: a Delivery that
    // deleted it first (and committed while this one waited) leaves nothing to deliver.
    std::string new_order_key =
        " where no_w_id = " + w + " and no_d_id = " + d + " and no_o_id = " + o;
    if (!exec("update new_orders set no_o_id = no_o_id + 0" + new_order_key)) return failed();
    if (!query("select no_o_id from new_orders" + new_order_key, rows_)) return failed();
    if (rows_.empty()) {
      ++skipped;
      continue;
    }
    if (!exec("delete from new_orders" + new_order_key)) return failed();
    std::string order_key = " where o_w_id = " + w + " and o_d_id = " + d + " and o_id = " + o;
    if (!query_row("select o_c_id from orders" + order_key, row)) return failed();
    int c_id = static_cast<int>(to_int(row[0]));
    if (!exec("update orders set o_carrier_id = " + num(in.carrier_id) + order_key)) {
      return failed();
    }
    std::string line_key = " where ol_w_id = " + w + " and ol_d_id = " + d + " and ol_o_id = " + o;
    if (!exec("update order_line set ol_delivery_d = '" + in.delivery_d + "'" + line_key)) {
      return failed();
    }
    long long total = 0;
    if (mode_ == SqlMode::STANDARD) {
      if (!query_row("select sum(ol_amount) from order_line" + line_key, row)) return failed();
      total = row[0] == "NULL" ? 0 : to_cents(row[0]);
    } else {
      if (!query("select ol_amount from order_line" + line_key, rows_)) return failed();
      double sum = 0;
      for (const Row& line : rows_) sum += std::strtod(line[0].c_str(), nullptr);
      total = std::llround(sum * 100);
    }
    if (!exec("update customer set c_balance = c_balance + " + money(total) +
              ", c_delivery_cnt = c_delivery_cnt + 1" + customer_key(in.w_id, d_id, c_id))) {
      return failed();
    }
    delivered.emplace_back(d_id, o_id);
  }
  TxResult result = commit();
  if (result.kind == TxResult::COMMITTED) {
    for (auto [d_id, o_id] : delivered) hints_.delivered(in.w_id, d_id, o_id);
    result.skipped = skipped;
  }
  return result;
}

TxResult Transactions::stock_level(const StockLevelInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  Row row;
  if (!exec(begin_)) return failed();
  if (!query_row("select d_next_o_id from district where d_w_id = " + w + " and d_id = " + d,
                 row)) {
    return failed();
  }
  long long next_o_id = to_int(row[0]);
  std::string threshold = num(in.threshold);
  if (mode_ == SqlMode::STANDARD) {
    if (!query_row("select count(distinct s_i_id) from order_line, stock where ol_w_id = " + w +
                       " and ol_d_id = " + d + " and ol_o_id < " + num(next_o_id) +
                       " and ol_o_id > " + num(next_o_id - 21) + " and s_w_id = " + w +
                       " and s_i_id = ol_i_id and s_quantity < " + threshold,
                   row)) {
      return failed();
    }
  } else {
    if (!query("select ol_i_id from order_line where ol_w_id = " + w + " and ol_d_id = " + d +
                   " and ol_o_id > " + num(next_o_id - 21) + " and ol_o_id < " + num(next_o_id),
               rows_)) {
      return failed();
    }
    std::set<long long> items;
    for (const Row& line : rows_) items.insert(to_int(line[0]));
    int low = 0;
    for (long long i_id : items) {
      if (!query("select s_quantity from stock where s_w_id = " + w + " and s_i_id = " + num(i_id),
                 rows_)) {
        return failed();
      }
      if (!rows_.empty() && to_int(rows_[0][0]) < in.threshold) ++low;
    }
    (void)low;  // the count is the transaction's output, which TPC-C only displays
  }
  return commit();
}

}  // namespace tpcc
