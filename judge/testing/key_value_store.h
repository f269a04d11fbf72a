#pragma once
// KeyValueStore: a tiny database for the judge's tests, which run it one statement at a time
// behind a fake replay target or the fake transport: "get K" answers "K=V" (V is 0 until set),
// "set K V" and anything else "OK"; "inc K" adds one to K and answers "OK"; "begin" keeps the
// values as they are and "rollback" puts them back (or, with refuse_rollback, answers an error;
// with ignore_rollback, OK and nothing else); any statement starting "rows" answers a header and
// two rows; "tick" answers a number that grows with every call, like a clock; "silent" is never
// answered. Every session sees every write at once: the store has no isolation at all.

#include <map>
#include <optional>
#include <string>

namespace judge {

class KeyValueStore {
 public:
  // The reply to sql; none for "silent".
  std::optional<std::string> answer(const std::string& sql) {
    if (sql.starts_with("get ")) {
      std::string key = sql.substr(4);
      return key + "=" + std::to_string(values_[key]) + "\n";
    }
    if (sql.starts_with("set ")) {
      size_t space = sql.find(' ', 4);
      values_[sql.substr(4, space - 4)] = std::stoi(sql.substr(space + 1));
    } else if (sql.starts_with("inc ")) {
      ++values_[sql.substr(4)];
    } else if (sql == "begin") {
      saved_ = values_;
    } else if (sql == "rollback") {
      if (refuse_rollback) return "ERROR: no\n";
      if (!ignore_rollback) values_ = saved_;
    } else if (sql.starts_with("rows")) {
      return "name\nalice\nbob\n";
    } else if (sql == "tick") {
      return std::to_string(++ticks_) + "\n";
    } else if (sql == "silent") {
      return std::nullopt;
    }
    return "OK\n";
  }

  // Every value back to 0, as a fresh database.
  void clear() { values_.clear(); }

  bool refuse_rollback = false;
  bool ignore_rollback = false;  // "rollback" answers OK and undoes nothing

 private:
  std::map<std::string, int> values_;
  std::map<std::string, int> saved_;
  int ticks_ = 0;
};

}  // namespace judge
