#include "refserver/designs/design_sql.h"

#include <cctype>

namespace designs {

namespace {

// The statement as a list of tokens: words in lower case, numbers (a '-' directly before digits
// is part of the number), and single punctuation characters.
std::vector<std::string> tokens_of(std::string_view sql) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalpha(c) || c == '_') {
      std::string word;
      while (i < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
      }
      tokens.push_back(word);
    } else if (std::isdigit(c) || (c == '-' && i + 1 < sql.size() &&
                                   std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      std::string number(1, static_cast<char>(c));
      ++i;
      while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) number += sql[i++];
      tokens.push_back(number);
    } else {
      tokens.emplace_back(1, static_cast<char>(c));
      ++i;
    }
  }
  if (!tokens.empty() && tokens.back() == ";") tokens.pop_back();
  return tokens;
}

class Reader {
 public:
  explicit Reader(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  bool at_end() const { return at_ >= tokens_.size(); }
  const std::string& peek() const {
    static const std::string NONE;
    return at_end() ? NONE : tokens_[at_];
  }
  bool take(const std::string& token) {
    if (peek() != token) return false;
    ++at_;
    return true;
  }
  // Takes every one of words in turn, or none of them.
  bool take_all(std::initializer_list<const char*> words) {
    const size_t start = at_;
    for (const char* word : words) {
      if (!take(word)) {
        at_ = start;
        return false;
      }
    }
    return true;
  }
  bool name(std::string& out) {
    const std::string& token = peek();
    if (token.empty() || !(std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_')) {
      return false;
    }
    out = token;
    ++at_;
    return true;
  }
  // A number of at most MAX_DIGITS digits (an int64_t holds them all).
  bool number(int64_t& out) {
    constexpr size_t MAX_DIGITS = 18;
    const std::string& token = peek();
    if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token.back())))) return false;
    if (token.size() - (token[0] == '-' ? 1 : 0) > MAX_DIGITS) return false;
    try_parse(token, out);
    ++at_;
    return true;
  }
  void skip_rest() { at_ = tokens_.size(); }
  common::Status error() const {
    return common::Status::failure("cannot read this statement near '" +
                                   (at_end() ? std::string("the end") : tokens_[at_]) + "'");
  }

 private:
  static void try_parse(const std::string& token, int64_t& out) {
    int64_t value = 0;
    bool negative = token[0] == '-';
    for (size_t i = negative ? 1 : 0; i < token.size(); ++i) value = value * 10 + (token[i] - '0');
    out = negative ? -value : value;
  }

  std::vector<std::string> tokens_;
  size_t at_ = 0;
};

bool read_condition(Reader& reader, Condition& where) {
  if (!reader.take("where")) return true;
  if (reader.take("id")) {
    where.kind = Condition::ID_EQUALS;
    return reader.take("=") && reader.number(where.number);
  }
  if (!reader.take("value")) return false;
  if (reader.take("=")) {
    where.kind = Condition::VALUE_EQUALS;
    return reader.number(where.number);
  }
  if (reader.take(">")) {
    where.kind = Condition::VALUE_ABOVE;
    return reader.number(where.number);
  }
  where.kind = Condition::VALUE_MODULO;
  return reader.take("%") && reader.number(where.number) && where.number != 0 && reader.take("=") &&
         reader.number(where.residue);
}

bool read_insert(Reader& reader, Statement& statement) {
  if (!reader.take("into") || !reader.name(statement.table) || !reader.take("values")) return false;
  do {
    int64_t id = 0, value = 0;
    if (!reader.take("(") || !reader.number(id) || !reader.take(",") || !reader.number(value) ||
        !reader.take(")")) {
      return false;
    }
    statement.rows.emplace_back(id, value);
  } while (reader.take(","));
  return true;
}

bool read_select(Reader& reader, Statement& statement) {
  if (!reader.take_all({"id", ",", "value", "from"}) || !reader.name(statement.table)) return false;
  if (!read_condition(reader, statement.where)) return false;
  if (reader.take("order")) return reader.take_all({"by", "id"});
  return true;
}

bool read_update(Reader& reader, Statement& statement) {
  if (!reader.name(statement.table) || !reader.take_all({"set", "value", "="})) return false;
  if (reader.take("value")) {
    statement.set.relative = true;
    bool minus = reader.take("-");
    if (!minus && !reader.take("+")) return false;
    if (!reader.number(statement.set.number)) return false;
    if (minus) statement.set.number = -statement.set.number;
  } else if (!reader.number(statement.set.number)) {
    return false;
  }
  return read_condition(reader, statement.where);
}

bool read_statement(Reader& reader, Statement& statement) {
  if (reader.at_end()) {
    statement.kind = Statement::EMPTY;
    return true;
  }
  if (reader.take("begin") || reader.take_all({"start", "transaction"})) {
    statement.kind = Statement::BEGIN;  // an isolation level after it changes nothing here
    reader.skip_rest();
    return true;
  }
  if (reader.take("commit") || reader.take("end")) {
    statement.kind = Statement::COMMIT;
    return true;
  }
  if (reader.take("rollback") || reader.take("abort")) {
    statement.kind = Statement::ROLLBACK;
    return true;
  }
  if (reader.take_all({"create", "table"})) {
    statement.kind = Statement::CREATE_TABLE;
    if (!reader.name(statement.table)) return false;
    reader.skip_rest();  // the columns are always id and value
    return true;
  }
  if (reader.take_all({"drop", "table"})) {
    statement.kind = Statement::DROP_TABLE;
    statement.if_exists = reader.take_all({"if", "exists"});
    return reader.name(statement.table);
  }
  if (reader.take("insert")) {
    statement.kind = Statement::INSERT;
    return read_insert(reader, statement);
  }
  if (reader.take("select")) {
    statement.kind = Statement::SELECT;
    return read_select(reader, statement);
  }
  if (reader.take("update")) {
    statement.kind = Statement::UPDATE;
    return read_update(reader, statement);
  }
  if (reader.take_all({"delete", "from"})) {
    statement.kind = Statement::DELETE;
    return reader.name(statement.table) && read_condition(reader, statement.where);
  }
  if (reader.take_all({"show", "session"})) {
    statement.kind = Statement::SESSION_ID;
    return true;
  }
  if (reader.take_all({"show", "blocked"})) {
    statement.kind = Statement::BLOCKED;
    return reader.number(statement.session);
  }
  return false;
}

}  // namespace

bool Condition::matches(int64_t id, int64_t value) const {
  switch (kind) {
    case ALL:
      return true;
    case ID_EQUALS:
      return id == number;
    case VALUE_EQUALS:
      return value == number;
    case VALUE_ABOVE:
      return value > number;
    case VALUE_MODULO:
      return value % number == residue;
  }
  return false;
}

common::Status parse_statement(std::string_view sql, Statement& statement) {
  statement = Statement{};
  Reader reader(tokens_of(sql));
  if (!read_statement(reader, statement) || !reader.at_end()) return reader.error();
  return common::Status();
}

}  // namespace designs
