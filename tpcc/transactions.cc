/*
 * Runs the five TPC-C transactions as SQL text over one session, each from begin_ to a commit or a
 * rollback. A failed step normally goes to failed, which rolls back after a refusal and answers
 * BROKEN for other failures. In STANDARD mode the server sorts, sums and decides; in BASIC mode
 * simpler statements are combined here to the same end. District counters, stock quantities and
 * new orders are updated before they are read, so that their row locks hold until the transaction
 * ends. DeliveryHints keeps, per district, the highest order id of a committed Delivery, where the
 * BASIC search starts.
 */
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

// The sign is taken off first, since -5 / 100 is 0 and would lose it: -5 gives -0.05. The padding
// makes 105 into 1.05 and not 1.5.
std::string money(long long cents) {
  std::string sign = cents < 0 ? "-" : "";
  long long magnitude = cents < 0 ? -cents : cents;
  std::string fraction = num(magnitude % 100);
  if (fraction.size() < 2) fraction = "0" + fraction;
  return sign + num(magnitude / 100) + "." + fraction;
}

// Rounds because a decimal field is seldom exact in binary: 0.29 * 100 comes out just under 29,
// and a plain cast would make it 28 cents.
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
  // A district seen for the first time starts at 0. The maximum keeps the mark from moving back
  // when Deliveries report out of order: 2105 followed by 2103 leaves 2105.
  int& lowest = delivered_[{w_id, d_id}];
  lowest = std::max(lowest, o_id);
}

TxResult::Kind ending_of(const common::Status& failure) {
  return failure.is_refused() ? TxResult::ERROR_REPLY : TxResult::BROKEN;
}

// Makes a missing row a refused status, so that callers handle it like an error reply and failed
// rolls the transaction back. Rows after the first are dropped, so the statement should select by
// a full key or an aggregate.
common::Result<Row> Transactions::query_row(const std::string& sql) {
  common::Result<std::vector<Row>> rows = session_.query(sql);
  if (!rows.ok()) return rows.status();
  if (rows->empty()) return common::Status::refused("no row: " + sql);
  return std::move((*rows)[0]);
}

TxResult Transactions::failed(const common::Status& why) {
  if (!why.is_refused()) return {TxResult::BROKEN, why.message()};
  common::Status rolled_back = session_.execute("rollback");
  // A refused rollback is tolerated and the first error is still the one reported; only another
  // kind of failure turns the result into BROKEN.
  if (!rolled_back.ok() && !rolled_back.is_refused()) {
    return {TxResult::BROKEN, rolled_back.message()};
  }
  return {TxResult::ERROR_REPLY, why.message()};
}

TxResult Transactions::commit() {
  common::Status committed = session_.execute("commit");
  if (!committed.ok()) return failed(committed);
  return {};
}

common::Result<int> Transactions::find_customer(int w_id, int d_id, const CustomerChoice& choice) {
  // A customer chosen by number is returned unchecked; a number that does not exist shows up as no
  // row in the caller's next query_row.
  if (!choice.by_name) return choice.c_id;
  std::string where = " from customer where c_w_id = " + num(w_id) + " and c_d_id = " + num(d_id) +
                      " and c_last = " + quoted(choice.c_last);
  common::Result<std::vector<Row>> rows =
      session_.query("select c_id, c_first" + where +
                     (mode_ == SqlMode::STANDARD ? " order by c_first, c_id" : ""));
  if (!rows.ok()) return rows.status();
  if (mode_ == SqlMode::BASIC) {
    // Sorts by the STANDARD statement's keys, first name and then number. The numbers are compared
    // as integers, because as text 10 would come before 9.
    std::sort(rows->begin(), rows->end(), [](const Row& a, const Row& b) {
      if (a[1] != b[1]) return a[1] < b[1];
      return to_int(a[0]) < to_int(b[0]);
    });
  }
  if (rows->empty()) return common::Status::refused("no row: customer " + choice.c_last);
  // Picks the middle row: of 5 customers the third (index 2), of 4 the second (index 1). The empty
  // case has to be answered before this, as size() - 1 would wrap round.
  return static_cast<int>(to_int((*rows)[(rows->size() - 1) / 2][0]));
}

namespace {

// New-Order's insert of the order and its new order, for order o_id of the district.
std::vector<std::string> order_inserts(const NewOrderInput& in, const std::string& o_id) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  bool all_local = std::all_of(in.lines.begin(), in.lines.end(), [&](const NewOrderLine& line) {
    return line.supply_w_id == in.w_id;
  });
  // The values name no columns, so they must follow the tables' column order. The carrier starts
  // as 0, which deliver_order replaces, and the last value is 1 only when each line is supplied by
  // the order's own warehouse.
  return {"insert into orders values (" + o_id + ", " + d + ", " + w + ", " + num(in.c_id) + ", '" +
              in.entry_d + "', 0, " + num(static_cast<long long>(in.lines.size())) + ", " +
              (all_local ? "1" : "0") + ")",
          "insert into new_orders values (" + o_id + ", " + d + ", " + w + ")"};
}

// The order's lines in the order of their stock rows' keys, so that two New-Orders never wait for
// each other in a circle (a deadlock stalls every terminal of the warehouse until the server
// breaks it).
std::vector<size_t> by_stock_key(const std::vector<NewOrderLine>& lines) {
  // Returns positions and leaves the lines where they are, since line numbers and prices go by the
  // original sequence. Lines with (supply_w_id, i_id) of (2, 5), (1, 9), (1, 3) give 2, 1, 0.
  std::vector<size_t> by_key(lines.size());
  for (size_t n = 0; n < by_key.size(); ++n) by_key[n] = n;
  std::stable_sort(by_key.begin(), by_key.end(), [&](size_t a, size_t b) {
    return std::make_pair(lines[a].supply_w_id, lines[a].i_id) <
           std::make_pair(lines[b].supply_w_id, lines[b].i_id);
  });
  return by_key;
}

}  // namespace

TxResult Transactions::new_order(const NewOrderInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  std::string district = " where d_w_id = " + w + " and d_id = " + d;
  if (common::Status begun = session_.execute(begin_); !begun.ok()) return failed(begun);
  common::Result<Row> tax = query_row("select w_tax from warehouse where w_id = " + w);
  if (!tax.ok()) return failed(tax.status());
  // The counter is taken first: its row lock orders concurrent New-Orders of the district.
  common::Status counted =
      session_.execute("update district set d_next_o_id = d_next_o_id + 1" + district);
  if (!counted.ok()) return failed(counted);
  common::Result<Row> next = query_row("select d_tax, d_next_o_id from district" + district);
  if (!next.ok()) return failed(next.status());
  // The counter has already been advanced, so the order's own number is one less: a d_next_o_id of
  // 3002 read here means order 3001.
  std::string o_id = num(to_int((*next)[1]) - 1);
  common::Result<Row> customer = query_row("select c_discount, c_last, c_credit from customer" +
                                           customer_key(in.w_id, in.d_id, in.c_id));
  if (!customer.ok()) return failed(customer.status());
  for (const std::string& insert : order_inserts(in, o_id)) {
    if (common::Status added = session_.execute(insert); !added.ok()) return failed(added);
  }
  // The items in the order's sequence; the unused one rolls the order back before any stock is
  // touched.
  std::vector<double> prices;
  for (const NewOrderLine& line : in.lines) {
    std::string i_id = num(line.i_id);
    common::Result<std::vector<Row>> item =
        session_.query("select i_price, i_name, i_data from item where i_id = " + i_id);
    if (!item.ok()) return failed(item.status());
    if (item->empty()) {
      // A missing item is the planned ending only when the input asks for a rollback; otherwise it
      // is an error. in.rollback on its own ends nothing: with each item found, the order goes on
      // to commit.
      if (!in.rollback) return failed(common::Status::refused("no row: item " + i_id));
      common::Status rolled_back = session_.execute("rollback");
      if (!rolled_back.ok()) return {ending_of(rolled_back), rolled_back.message()};
      return {TxResult::ROLLED_BACK, ""};
    }
    // Pushed once per line, so prices[n] belongs to in.lines[n], which order_lines relies on.
    prices.push_back(std::strtod((*item)[0][0].c_str(), nullptr));
  }
  return order_lines(in, o_id, prices);
}

// Works in two passes: the first updates stock in key order and stores each district text under
// its line's original position, the second inserts the order lines in the order's own sequence. It
// also ends the transaction that new_order began, by commit or through failed.
TxResult Transactions::order_lines(const NewOrderInput& in, const std::string& o_id,
                                   const std::vector<double>& prices) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  char dist_column[16];
  std::snprintf(dist_column, sizeof dist_column, "s_dist_%02d", in.d_id);
  std::vector<std::string> dist_info(in.lines.size());
  for (size_t n : by_stock_key(in.lines)) {
    const NewOrderLine& line = in.lines[n];
    std::string stock_key =
        " where s_w_id = " + num(line.supply_w_id) + " and s_i_id = " + num(line.i_id);
    common::Result<Row> stock = update_stock(line, in.w_id, stock_key, dist_column);
    if (!stock.ok()) return failed(stock.status());
    // The select that ends update_stock lists s_data first, so the district text is column 1.
    dist_info[n] = (*stock)[1];
  }
  for (size_t n = 0; n < in.lines.size(); ++n) {
    const NewOrderLine& line = in.lines[n];
    // Rounded to whole cents, as the product of doubles may fall just beside the exact value: 3 at
    // 19.99 gives 5997, written as 59.97.
    long long amount = std::llround(line.quantity * prices[n] * 100);
    common::Status added = session_.execute(
        "insert into order_line values (" + o_id + ", " + d + ", " + w + ", " +
        num(static_cast<long long>(n + 1)) + ", " + num(line.i_id) + ", " + num(line.supply_w_id) +
        ", NULL, " + num(line.quantity) + ", " + money(amount) + ", " + quoted(dist_info[n]) + ")");
    if (!added.ok()) return failed(added);
  }
  return commit();
}

common::Result<Row> Transactions::update_stock(const NewOrderLine& line, int w_id,
                                               const std::string& stock_key,
                                               const char* dist_column) {
  std::string q = num(line.quantity);
  std::string counts = "s_ytd = s_ytd + " + q + ", s_order_cnt = s_order_cnt + 1" +
                       (line.supply_w_id != w_id ? ", s_remote_cnt = s_remote_cnt + 1" : "");
  std::string read = "select s_data, " + std::string(dist_column) + " from stock" + stock_key;
  if (mode_ == SqlMode::STANDARD) {
    // One update decides the +91 rule on the stored value, under the row's lock.
    common::Status updated = session_.execute(
        "update stock set s_quantity = case when s_quantity >= " + num(line.quantity + 10) +
        " then s_quantity - " + q + " else s_quantity - " + q + " + 91 end, " + counts + stock_key);
    if (!updated.ok()) return updated;
    return query_row(read);
  }
  // The relative update takes the row's lock first; the quantity read after it is the stored
  // one, which no other transaction can change before this one ends.
  common::Status counted = session_.execute("update stock set " + counts + stock_key);
  if (!counted.ok()) return counted;
  common::Result<Row> quantity = query_row("select s_quantity from stock" + stock_key);
  if (!quantity.ok()) return quantity.status();
  long long now = to_int((*quantity)[0]);
  // Follows the STANDARD case expression, comparing the old quantity. For an order of 5, a stock
  // of 15 becomes 10, while 14 becomes 14 - 5 + 91 = 100: a sale that would leave fewer than 10 is
  // topped up by 91.
  now = now >= line.quantity + 10 ? now - line.quantity : now - line.quantity + 91;
  common::Status written =
      session_.execute("update stock set s_quantity = " + num(now) + stock_key);
  if (!written.ok()) return written;
  return query_row(read);
}

// Updates warehouse, district and customer in a fixed sequence, so two Payments at the same home
// warehouse queue on its row first. The money is booked to the home warehouse and district, while
// the customer is found under c_w_id and c_d_id, which may differ.
TxResult Transactions::payment(const PaymentInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  std::string amount = money(in.amount_cents);
  if (common::Status begun = session_.execute(begin_); !begun.ok()) return failed(begun);
  common::Status paid =
      session_.execute("update warehouse set w_ytd = w_ytd + " + amount + " where w_id = " + w);
  if (!paid.ok()) return failed(paid);
  common::Result<Row> warehouse = query_row(
      "select w_name, w_street_1, w_street_2, w_city, w_state, w_zip from warehouse where w_id = " +
      w);
  if (!warehouse.ok()) return failed(warehouse.status());
  std::string district_key = " where d_w_id = " + w + " and d_id = " + d;
  paid = session_.execute("update district set d_ytd = d_ytd + " + amount + district_key);
  if (!paid.ok()) return failed(paid);
  common::Result<Row> district = query_row(
      "select d_name, d_street_1, d_street_2, d_city, d_state, d_zip from district" + district_key);
  if (!district.ok()) return failed(district.status());
  common::Result<int> c_id = find_customer(in.c_w_id, in.c_d_id, in.customer);
  if (!c_id.ok()) return failed(c_id.status());
  common::Status charged = charge_customer(in, *c_id, amount);
  if (!charged.ok()) return failed(charged);
  std::string h_data = (*warehouse)[0] + "    " + (*district)[0];
  common::Status recorded = session_.execute(
      "insert into history values (" + num(*c_id) + ", " + num(in.c_d_id) + ", " + num(in.c_w_id) +
      ", " + d + ", " + w + ", '" + in.date + "', " + amount + ", " + quoted(h_data) + ")");
  if (!recorded.ok()) return failed(recorded);
  return commit();
}

common::Status Transactions::charge_customer(const PaymentInput& in, int c_id,
                                             const std::string& amount) {
  std::string key = customer_key(in.c_w_id, in.c_d_id, c_id);
  common::Result<Row> customer = query_row(
      "select c_first, c_middle, c_last, c_street_1, c_street_2, c_city, c_state, "
      "c_zip, c_phone, c_since, c_credit, c_credit_lim, c_discount, c_balance "
      "from customer" +
      key);
  if (!customer.ok()) return customer.status();
  // The balance changes relative to the stored value, not to the c_balance read above, so a
  // Payment committed in between is not lost.
  common::Status charged = session_.execute("update customer set c_balance = c_balance - " +
                                            amount + ", c_ytd_payment = c_ytd_payment + " + amount +
                                            ", c_payment_cnt = c_payment_cnt + 1" + key);
  // Column 10, counted from 0 in the select above, is c_credit; the index has to move with that
  // list. A failed update returns here too, and only BC customers go on to the c_data change.
  if (!charged.ok() || (*customer)[10] != "BC") return charged;
  // Read after the update above, whose row lock keeps a concurrent Payment from replacing c_data
  // between this read and the write.
  common::Result<Row> data = query_row("select c_data from customer" + key);
  if (!data.ok()) return data.status();
  std::string text = num(c_id) + " " + num(in.c_d_id) + " " + num(in.c_w_id) + " " + num(in.d_id) +
                     " " + num(in.w_id) + " " + amount + " | " + (*data)[0];
  // The newest entry is at the front, so the cut drops the oldest text. It comes before quoted, so
  // doubled quotes neither count towards the 500 nor get split.
  if (text.size() > 500) text.resize(500);
  return session_.execute("update customer set c_data = " + quoted(text) + key);
}

TxResult Transactions::order_status(const OrderStatusInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  if (common::Status begun = session_.execute(begin_); !begun.ok()) return failed(begun);
  common::Result<int> c_id = find_customer(in.w_id, in.d_id, in.customer);
  if (!c_id.ok()) return failed(c_id.status());
  common::Result<Row> customer =
      query_row("select c_balance, c_first, c_middle, c_last from customer" +
                customer_key(in.w_id, in.d_id, *c_id));
  if (!customer.ok()) return failed(customer.status());
  std::string orders = "select o_id, o_entry_d, o_carrier_id from orders where o_w_id = " + w +
                       " and o_d_id = " + d + " and o_c_id = " + num(*c_id);
  // BASIC fetches the customer's whole list of orders and STANDARD at most one; the maximum below
  // finds the latest either way, and stays 0 when there is none.
  common::Result<std::vector<Row>> found =
      session_.query(orders + (mode_ == SqlMode::STANDARD ? " order by o_id desc limit 1" : ""));
  if (!found.ok()) return failed(found.status());
  long long o_id = 0;
  for (const Row& order : *found) o_id = std::max(o_id, to_int(order[0]));
  // A customer of a partial population may have no order: then there are no lines to show.
  if (o_id > 0) {
    common::Result<std::vector<Row>> lines = session_.query(
        "select ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d from "
        "order_line where ol_w_id = " +
        w + " and ol_d_id = " + d + " and ol_o_id = " + num(o_id));
    if (!lines.ok()) return failed(lines.status());
  }
  return commit();
}

// Returns the district's lowest undelivered order number, or 0 when there is none. BASIC does
// without min by reading windows of ids upwards from the hint, which relies on orders being
// delivered oldest first.
common::Result<int> Transactions::oldest_new_order(int w_id, int d_id) {
  std::string where =
      " from new_orders where no_w_id = " + num(w_id) + " and no_d_id = " + num(d_id);
  if (mode_ == SqlMode::STANDARD) {
    common::Result<Row> row = query_row("select min(no_o_id)" + where);
    if (!row.ok()) return row.status();
    // min over no rows still returns one row, holding NULL, so an empty district gives 0 here and
    // not a no row refusal.
    return static_cast<int>(to_int_or_zero((*row)[0]));
  }
  long long next_o_id = -1;  // read when the first window holds nothing
  for (long long low = hints_.lowest(w_id, d_id);; low += DELIVERY_WINDOW) {
    // Both bounds are exclusive: the window covers low + 1 to low + DELIVERY_WINDOW, and the next
    // one starts right after it with no gap or overlap.
    common::Result<std::vector<Row>> window =
        session_.query("select no_o_id" + where + " and no_o_id > " + num(low) + " and no_o_id < " +
                       num(low + DELIVERY_WINDOW + 1));
    if (!window.ok()) return window.status();
    if (!window->empty()) {
      long long lowest = to_int((*window)[0][0]);
      for (const Row& row : *window) lowest = std::min(lowest, to_int(row[0]));
      return static_cast<int>(lowest);
    }
    if (next_o_id < 0) {
      common::Result<Row> row =
          query_row("select d_next_o_id from district where d_w_id = " + num(w_id) +
                    " and d_id = " + num(d_id));
      if (!row.ok()) return row.status();
      next_o_id = to_int((*row)[0]);
    }
    // The highest order number handed out is next_o_id - 1. With next_o_id 3001 the search ends
    // once low + DELIVERY_WINDOW reaches 3000, so an empty district cannot keep it looping.
    if (low + DELIVERY_WINDOW + 1 >= next_o_id) return 0;
  }
}

// Handles the districts in one transaction, so a failure in a later district also undoes the
// earlier ones. A skipped district is no failure: it is counted and the loop goes on.
TxResult Transactions::delivery(const DeliveryInput& in) {
  std::vector<std::pair<int, int>> delivered;
  int skipped = 0;
  if (common::Status begun = session_.execute(begin_); !begun.ok()) return failed(begun);
  for (int d_id = 1; d_id <= DISTRICTS; ++d_id) {
    common::Result<int> o_id = oldest_new_order(in.w_id, d_id);
    if (!o_id.ok()) return failed(o_id.status());
    common::Result<bool> done =
        *o_id == 0 ? common::Result<bool>(false) : deliver_order(in, d_id, *o_id);
    if (!done.ok()) return failed(done.status());
    if (*done) {
      delivered.emplace_back(d_id, *o_id);
    } else {  // no new order in this district, or another Delivery took it: skipped
      ++skipped;
    }
  }
  TxResult result = commit();
  if (result.kind == TxResult::COMMITTED) {
    // Recorded only after the commit: a rolled back Delivery leaves its new orders in place, and a
    // hint beyond them would make later BASIC searches pass over them.
    for (auto [d_id, o_id] : delivered) hints_.delivered(in.w_id, d_id, o_id);
    result.skipped = skipped;
  }
  return result;
}

// Gives true when the order was delivered, false when its new order is already gone, and a status
// when a statement fails. The caller owns the transaction, so nothing is rolled back here.
common::Result<bool> Transactions::deliver_order(const DeliveryInput& in, int d_id, int o_id) {
  std::string w = num(in.w_id);
  std::string d = num(d_id);
  std::string o = num(o_id);
  // Take the new order's row lock, then see whether it is still there: a Delivery that deleted it
  // first (and committed while this one waited) leaves nothing to deliver.
  std::string new_order_key =
      " where no_w_id = " + w + " and no_d_id = " + d + " and no_o_id = " + o;
  // Adding 0 changes no value; the update is there for the lock. Its success does not prove that
  // the row exists, since an update matching no row is no error, hence the select after it.
  common::Status locked =
      session_.execute("update new_orders set no_o_id = no_o_id + 0" + new_order_key);
  if (!locked.ok()) return locked;
  common::Result<std::vector<Row>> still =
      session_.query("select no_o_id from new_orders" + new_order_key);
  if (!still.ok()) return still.status();
  if (still->empty()) return false;
  common::Status deleted = session_.execute("delete from new_orders" + new_order_key);
  if (!deleted.ok()) return deleted;
  std::string order_key = " where o_w_id = " + w + " and o_d_id = " + d + " and o_id = " + o;
  // A new_orders row holds only the order's key, so the customer to credit comes from orders.
  common::Result<Row> order = query_row("select o_c_id from orders" + order_key);
  if (!order.ok()) return order.status();
  int c_id = static_cast<int>(to_int((*order)[0]));
  common::Status carried =
      session_.execute("update orders set o_carrier_id = " + num(in.carrier_id) + order_key);
  if (!carried.ok()) return carried;
  std::string line_key = " where ol_w_id = " + w + " and ol_d_id = " + d + " and ol_o_id = " + o;
  common::Status dated =
      session_.execute("update order_line set ol_delivery_d = '" + in.delivery_d + "'" + line_key);
  if (!dated.ok()) return dated;
  common::Result<long long> total = order_total(line_key);
  if (!total.ok()) return total.status();
  common::Status credited =
      session_.execute("update customer set c_balance = c_balance + " + money(*total) +
                       ", c_delivery_cnt = c_delivery_cnt + 1" + customer_key(in.w_id, d_id, c_id));
  if (!credited.ok()) return credited;
  return true;
}

common::Result<long long> Transactions::order_total(const std::string& line_key) {
  if (mode_ == SqlMode::STANDARD) {
    common::Result<Row> row = query_row("select sum(ol_amount) from order_line" + line_key);
    if (!row.ok()) return row.status();
    // A sum over no lines is NULL and counts as 0 cents, which the empty loop gives in BASIC mode.
    return (*row)[0] == "NULL" ? 0 : to_cents((*row)[0]);
  }
  common::Result<std::vector<Row>> lines =
      session_.query("select ol_amount from order_line" + line_key);
  if (!lines.ok()) return lines.status();
  double sum = 0;
  for (const Row& line : *lines) sum += std::strtod(line[0].c_str(), nullptr);
  // Rounded once, after the adding, which absorbs small binary errors: 0.1 + 0.2 is slightly above
  // 0.3 and still gives 30.
  return std::llround(sum * 100);
}

TxResult Transactions::stock_level(const StockLevelInput& in) {
  std::string w = num(in.w_id);
  std::string d = num(in.d_id);
  if (common::Status begun = session_.execute(begin_); !begun.ok()) return failed(begun);
  common::Result<Row> district =
      query_row("select d_next_o_id from district where d_w_id = " + w + " and d_id = " + d);
  if (!district.ok()) return failed(district.status());
  long long next_o_id = to_int((*district)[0]);
  // In both modes the bounds on ol_o_id are exclusive, so next_o_id - 21 selects the district's
  // last 20 order numbers: with 3001 they run from 2981 to 3000.
  if (mode_ == SqlMode::STANDARD) {
    common::Result<Row> low =
        query_row("select count(distinct s_i_id) from order_line, stock where ol_w_id = " + w +
                  " and ol_d_id = " + d + " and ol_o_id < " + num(next_o_id) + " and ol_o_id > " +
                  num(next_o_id - 21) + " and s_w_id = " + w +
                  " and s_i_id = ol_i_id and s_quantity < " + num(in.threshold));
    if (!low.ok()) return failed(low.status());
    return commit();
  }
  common::Result<std::vector<Row>> lines =
      session_.query("select ol_i_id from order_line where ol_w_id = " + w + " and ol_d_id = " + d +
                     " and ol_o_id > " + num(next_o_id - 21) + " and ol_o_id < " + num(next_o_id));
  if (!lines.ok()) return failed(lines.status());
  // The set keeps an item ordered several times from counting more than once, as count(distinct)
  // does in STANDARD mode.
  std::set<long long> items;
  for (const Row& line : *lines) items.insert(to_int(line[0]));
  int low = 0;
  for (long long i_id : items) {
    common::Result<std::vector<Row>> stock = session_.query(
        "select s_quantity from stock where s_w_id = " + w + " and s_i_id = " + num(i_id));
    if (!stock.ok()) return failed(stock.status());
    // An item without a stock row is passed over, as the STANDARD join drops it too. The
    // comparison is strict: a quantity equal to the threshold is not low.
    if (!stock->empty() && to_int((*stock)[0][0]) < in.threshold) ++low;
  }
  (void)low;  // the count is the transaction's output, which TPC-C only displays
  return commit();
}

}  // namespace tpcc
