#include "tpcc/start_state.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>

#include "common/error_text.h"
#include "tpcc/csv_file.h"
#include "tpcc/loader.h"

namespace tpcc {

namespace {

// One of the files, read a line at a time, its fields found by the header's names.
class LineReader {
 public:
  common::Status open(const std::string& dir, const std::string& table) {
    path_ = dir + "/" + table + ".csv";
    in_.open(path_);
    std::string header;
    if (!in_ || !std::getline(in_, header)) {
      return common::Status::failure(common::system_error("cannot read " + path_));
    }
    header_ = header;
    split_fields(header_, names_);
    return common::Status();
  }
  // The index of the column name in the header; -1 when it is not there.
  int column(const std::string& name) const {
    auto found = std::find(names_.begin(), names_.end(), name);
    return found == names_.end() ? -1 : static_cast<int>(found - names_.begin());
  }
  // The next non-empty line's fields; false at the end of the file, and at a line with another
  // number of fields than the header has, which status() then names.
  bool next(std::vector<std::string_view>& fields) {
    while (std::getline(in_, line_)) {
      ++line_number_;
      if (line_.empty()) continue;
      split_fields(line_, fields);
      if (fields.size() == names_.size()) return true;
      status_ = common::Status::failure(
          "start state: " + path_ + " line " + std::to_string(line_number_) + " has " +
          std::to_string(fields.size()) + " fields where its header has " +
          std::to_string(names_.size()));
      return false;
    }
    return false;
  }
  // Once next() has returned false: success at the end of the file, else the line it stopped at.
  const common::Status& status() const { return status_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ifstream in_;
  std::string header_;
  std::string line_;
  size_t line_number_ = 1;  // the header is line 1
  std::vector<std::string_view> names_;
  common::Status status_;
};

int to_int(std::string_view field) { return std::atoi(std::string(field).c_str()); }
double to_double(std::string_view field) {
  return std::strtod(std::string(field).c_str(), nullptr);
}
// "(a,b,...)": the values of one row of an insert.
std::string row_of(std::initializer_list<std::string_view> values) {
  std::string row = "(";
  for (std::string_view value : values) {
    if (row.size() > 1) row += ',';
    row.append(value);
  }
  return row + ")";
}

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Inserts rows into one table in batches.
class Inserter {
 public:
  Inserter(Session& session, const char* table, size_t max_bytes, int max_rows)
      : session_(session), builder_{table, max_bytes, max_rows, "", 0} {}
  // Adds a row; sends the batch before it when the row does not fit.
  common::Status add(const std::string& values) {
    if (!builder_.fits(values.size())) {
      common::Status sent = flush();
      if (!sent.ok()) return sent;
    }
    builder_.add(values);
    return common::Status();
  }
  // Sends the batch; fails with "start state: STATEMENT: REPLY".
  common::Status flush() {
    if (builder_.rows == 0) return common::Status();
    common::Status inserted = session_.execute(builder_.statement);
    if (!inserted.ok()) {
      return common::Status::failure("start state: " + builder_.statement.substr(0, 80) + ": " +
                                     inserted.message());
    }
    builder_.clear();
    return common::Status();
  }

 private:
  Session& session_;
  InsertBuilder builder_;
};

int count_of(const std::map<std::pair<int, int>, int>& counts, const std::pair<int, int>& key) {
  auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

common::Status missing(const LineReader& file, const char* column) {
  return common::Status::failure("start state: " + file.path() + " has no column " + column);
}

}  // namespace

std::vector<std::string> start_state_tables() {
  return {std::string("create table ") + START_DISTRICT_TABLE +
              " (w_id integer, d_id integer, next_o_id integer, first_new_o_id integer, history "
              "double precision, delivered integer, primary key (w_id, d_id))",
          std::string("create table ") + START_CUSTOMER_TABLE +
              " (w_id integer, d_id integer, c_id integer, balance double precision, ytd_payment "
              "double precision, delivery_cnt integer, history double precision, primary key "
              "(w_id, d_id, c_id))",
          std::string("create table ") + START_STOCK_TABLE +
              " (w_id integer, i_id integer, quantity integer, ytd double precision, order_cnt "
              "integer, primary key (w_id, i_id))"};
}

namespace {

// What the history, new-order and order files say of warehouses first_w..last_w.
struct FileSums {
  std::map<std::pair<int, int>, double> paid_at;        // by warehouse and district (0: all)
  std::map<std::tuple<int, int, int>, double> paid_by;  // by customer
  std::map<std::pair<int, int>, int> first_new;         // the lowest new order, by district
  std::map<std::pair<int, int>, int> delivered;         // orders less new orders, by district
};

// Reads the sums of the history, new-order and order files.
common::Status read_file_sums(const std::string& data_dir, int first_w, int last_w,
                              FileSums& sums) {
  auto ours = [first_w, last_w](std::string_view field) {
    int w_id = to_int(field);
    return w_id >= first_w && w_id <= last_w;
  };
  std::vector<std::string_view> f;
  // History sums by paying warehouse and district, and by customer.
  auto& paid_at = sums.paid_at;
  auto& paid_by = sums.paid_by;
  {
    LineReader history;
    common::Status opened = history.open(data_dir, "history");
    if (!opened.ok()) return opened;
    int c = history.column("h_c_id"), cd = history.column("h_c_d_id"),
        cw = history.column("h_c_w_id"), d = history.column("h_d_id"), w = history.column("h_w_id"),
        amount = history.column("h_amount");
    if (std::min({c, cd, cw, d, w, amount}) < 0) return missing(history, "h_amount");
    while (history.next(f)) {
      double value = to_double(f[amount]);
      if (ours(f[w])) {
        paid_at[{to_int(f[w]), to_int(f[d])}] += value;
        paid_at[{to_int(f[w]), 0}] += value;
      }
      if (ours(f[cw])) paid_by[{to_int(f[cw]), to_int(f[cd]), to_int(f[c])}] += value;
    }
    if (!history.status().ok()) return history.status();
  }
  // The lowest new order of each district.
  auto& first_new = sums.first_new;
  std::map<std::pair<int, int>, int> first_new_count;
  {
    LineReader new_orders;
    common::Status opened = new_orders.open(data_dir, "new_orders");
    if (!opened.ok()) return opened;
    int o = new_orders.column("no_o_id"), d = new_orders.column("no_d_id"),
        w = new_orders.column("no_w_id");
    if (std::min({o, d, w}) < 0) return missing(new_orders, "no_o_id");
    while (new_orders.next(f)) {
      if (!ours(f[w])) continue;
      auto key = std::make_pair(to_int(f[w]), to_int(f[d]));
      ++first_new_count[key];
      auto found = first_new.find(key);
      if (found == first_new.end() || to_int(f[o]) < found->second) first_new[key] = to_int(f[o]);
    }
    if (!new_orders.status().ok()) return new_orders.status();
  }
  // Orders less new orders, per district.
  auto& delivered = sums.delivered;
  {
    LineReader orders;
    common::Status opened = orders.open(data_dir, "orders");
    if (!opened.ok()) return opened;
    int d = orders.column("o_d_id"), w = orders.column("o_w_id");
    if (std::min(d, w) < 0) return missing(orders, "o_w_id");
    while (orders.next(f)) {
      if (ours(f[w])) ++delivered[{to_int(f[w]), to_int(f[d])}];
    }
    if (!orders.status().ok()) return orders.status();
  }
  for (auto& [key, count] : delivered) count -= count_of(first_new_count, key);
  return common::Status();
}

}  // namespace

namespace {

// Which rows a start state takes and how it inserts them.
struct StartScope {
  Session& session;
  const std::string& data_dir;
  int first_w, last_w;
  size_t max_bytes;
  int max_rows;
  bool ours(std::string_view w_field) const {
    int w_id = to_int(w_field);
    return w_id >= first_w && w_id <= last_w;
  }
};

// The districts' start, and one row per warehouse (district 0) with its history.
common::Status record_districts(const StartScope& scope, FileSums& sums) {
  Inserter districts(scope.session, START_DISTRICT_TABLE, scope.max_bytes, scope.max_rows);
  LineReader district;
  common::Status opened = district.open(scope.data_dir, "district");
  if (!opened.ok()) return opened;
  int d = district.column("d_id"), w = district.column("d_w_id"),
      next = district.column("d_next_o_id");
  if (std::min({d, w, next}) < 0) return missing(district, "d_next_o_id");
  std::vector<std::string_view> f;
  std::set<int> seen;  // the warehouses of the files, whose rows follow the districts'
  while (district.next(f)) {
    int w_id = to_int(f[w]), d_id = to_int(f[d]), next_o_id = to_int(f[next]);
    if (w_id < scope.first_w || w_id > scope.last_w) continue;
    seen.insert(w_id);
    auto found = sums.first_new.find({w_id, d_id});
    int lowest = found == sums.first_new.end() ? next_o_id : found->second;
    common::Status added =
        districts.add(row_of({std::to_string(w_id), std::to_string(d_id), std::to_string(next_o_id),
                              std::to_string(lowest), number(sums.paid_at[{w_id, d_id}]),
                              std::to_string(sums.delivered[{w_id, d_id}])}));
    if (!added.ok()) return added;
  }
  if (!district.status().ok()) return district.status();
  for (int w_id : seen) {
    common::Status added = districts.add(
        row_of({std::to_string(w_id), "0", "0", "0", number(sums.paid_at[{w_id, 0}]), "0"}));
    if (!added.ok()) return added;
  }
  return districts.flush();
}

// The customers' start: balance, payments, deliveries and the history paid.
common::Status record_customers(const StartScope& scope, FileSums& sums) {
  Inserter customers(scope.session, START_CUSTOMER_TABLE, scope.max_bytes, scope.max_rows);
  LineReader customer;
  common::Status opened = customer.open(scope.data_dir, "customer");
  if (!opened.ok()) return opened;
  int c = customer.column("c_id"), d = customer.column("c_d_id"), w = customer.column("c_w_id"),
      balance = customer.column("c_balance"), ytd = customer.column("c_ytd_payment"),
      deliveries = customer.column("c_delivery_cnt");
  if (std::min({c, d, w, balance, ytd, deliveries}) < 0) return missing(customer, "c_balance");
  std::vector<std::string_view> f;
  while (customer.next(f)) {
    if (!scope.ours(f[w])) continue;
    double paid = sums.paid_by[{to_int(f[w]), to_int(f[d]), to_int(f[c])}];
    common::Status added =
        customers.add(row_of({f[w], f[d], f[c], f[balance], f[ytd], f[deliveries], number(paid)}));
    if (!added.ok()) return added;
  }
  if (!customer.status().ok()) return customer.status();
  return customers.flush();
}

// The stock's start: quantity, year to date and order count.
common::Status record_stock(const StartScope& scope) {
  Inserter stocks(scope.session, START_STOCK_TABLE, scope.max_bytes, scope.max_rows);
  LineReader stock;
  common::Status opened = stock.open(scope.data_dir, "stock");
  if (!opened.ok()) return opened;
  int i = stock.column("s_i_id"), w = stock.column("s_w_id"), quantity = stock.column("s_quantity"),
      ytd = stock.column("s_ytd"), orders = stock.column("s_order_cnt");
  if (std::min({i, w, quantity, ytd, orders}) < 0) return missing(stock, "s_quantity");
  std::vector<std::string_view> f;
  while (stock.next(f)) {
    if (!scope.ours(f[w])) continue;
    common::Status added = stocks.add(row_of({f[w], f[i], f[quantity], f[ytd], f[orders]}));
    if (!added.ok()) return added;
  }
  if (!stock.status().ok()) return stock.status();
  return stocks.flush();
}

}  // namespace

common::Status record_start_state(Session& session, const std::string& data_dir, int first_w,
                                  int last_w, size_t max_bytes, int max_rows) {
  FileSums sums;
  common::Status step = read_file_sums(data_dir, first_w, last_w, sums);
  const StartScope scope{session, data_dir, first_w, last_w, max_bytes, max_rows};
  if (step.ok()) step = record_districts(scope, sums);
  if (step.ok()) step = record_customers(scope, sums);
  if (step.ok()) step = record_stock(scope);
  return step;
}

}  // namespace tpcc
