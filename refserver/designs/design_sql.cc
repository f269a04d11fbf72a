/*
 * Turns the text of one statement into a Statement and applies the conditions and new values it
 * holds to rows. The text is first cut into tokens, then a Reader walks over them while the read_
 * functions fill in the Statement, one clause after another. A false result travels straight up to
 * parse_statement(), which builds the error from the place where the Reader stopped. The matching
 * and computing at the end work on the parsed data alone and rely on what the parser has already
 * refused.
 */
#include "refserver/designs/design_sql.h"

#include <cctype>

namespace designs {

namespace {

// The statement as a list of tokens: words in lower case, numbers (a '-' directly before digits
// is part of the number), text literals (kept between their quotes, a doubled quote inside read
// as one; an unterminated one is a lone quote, which nothing reads), `||`, and single punctuation
// characters.
std::vector<std::string> tokens_of(std::string_view sql) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '\'') {
      std::string text = "'";
      bool closed = false;
      for (++i; i < sql.size(); ++i) {
        if (sql[i] != '\'') {
          text += sql[i];
        } else if (i + 1 < sql.size() && sql[i + 1] == '\'') {
          // Adds one quote here and leaves the second to the loop's own step, so 'it''s' yields
          // the contents it's.
          text += sql[i++];
        } else {
          closed = true;
          ++i;
          break;
        }
      }
      // The quotes that stay on the token keep the text 'null' apart from the word null, and '5'
      // from the number 5.
      tokens.push_back(closed ? text + "'" : "'");
      if (!closed) break;
    } else if (c == '|' && i + 1 < sql.size() && sql[i + 1] == '|') {
      // Must come before the single-character case, which would split the operator into two
      // tokens.
      tokens.emplace_back("||");
      i += 2;
    } else if (std::isalpha(c) || c == '_') {
      std::string word;
      while (i < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) {
        // Table names are lowered along with keywords, so T and t name the same table.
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
  // Without its ';' a "commit;" ends where "commit" does, and a lone ";" leaves no tokens and
  // reads as EMPTY.
  if (!tokens.empty() && tokens.back() == ";") tokens.pop_back();
  return tokens;
}

// A cursor over the tokens that looks one token ahead. A reading function that returns false
// leaves the position where it was, so callers can try one form after another and error() can name
// the token that did not fit.
class Reader {
 public:
  explicit Reader(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  bool at_end() const { return at_ >= tokens_.size(); }
  const std::string& peek() const {
    // Static because a reference to it is returned. No token is ever empty, so at the end take()
    // fails for whatever word it is asked for.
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
        // Gives back the words already taken: "show blocked 3" first fails as "show session", and
        // must find "show" again for its own form.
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
    // The sign is not counted, so a minus and 18 digits still pass.
    if (token.size() - (token[0] == '-' ? 1 : 0) > MAX_DIGITS) return false;
    try_parse(token, out);
    ++at_;
    return true;
  }
  // A text literal's contents.
  bool text(std::string& out) {
    const std::string& token = peek();
    // The length check refuses the lone quote of an unterminated literal, which is both its own
    // front and back.
    if (token.size() < 2 || token.front() != '\'' || token.back() != '\'') return false;
    out = token.substr(1, token.size() - 2);
    ++at_;
    return true;
  }
  // A number, a text literal or NULL.
  bool literal(Value& out) {
    if (take("null")) {
      out = Value{Value::NUL, 0, {}};
      return true;
    }
    std::string contents;
    if (text(contents)) {
      out = Value::of_text(std::move(contents));
      return true;
    }
    int64_t n = 0;
    if (!number(n)) return false;
    out = Value::of_number(n);
    return true;
  }
  // The key column's name (id or k) or the value column's (value or v).
  bool column(Column& out, std::string& written) {
    const std::string& token = peek();
    if (token == "id" || token == "k") {
      out = Column::KEY;
    } else if (token == "value" || token == "v") {
      out = Column::VALUE;
    } else {
      return false;
    }
    written = token;
    ++at_;
    return true;
  }
  bool column(Column wanted) {
    Column found = Column::KEY;
    std::string written;
    const size_t start = at_;
    if (column(found, written) && found == wanted) return true;
    // The inner call steps past either column, so a column other than the wanted one has to be
    // given back; read_condition() asks for the key first and then for the value at the same
    // place.
    at_ = start;
    return false;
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
    // For "-42" the loop starts behind the sign, goes through 4 and 42, and the result is then
    // negated.
    for (size_t i = negative ? 1 : 0; i < token.size(); ++i) value = value * 10 + (token[i] - '0');
    out = negative ? -value : value;
  }

  std::vector<std::string> tokens_;
  size_t at_ = 0;
};

bool read_condition(Reader& reader, Condition& where) {
  // A missing clause is no failure: where keeps its kind ALL, which matches every row.
  if (!reader.take("where")) return true;
  if (reader.column(Column::KEY)) {
    where.kind = Condition::ID_EQUALS;
    return reader.take("=") && reader.number(where.number);
  }
  if (!reader.column(Column::VALUE)) return false;
  if (reader.take("=")) {
    where.kind = Condition::VALUE_EQUALS;
    return reader.number(where.number);
  }
  if (reader.take(">")) {
    where.kind = Condition::VALUE_ABOVE;
    return reader.number(where.number);
  }
  where.kind = Condition::VALUE_MODULO;
  // A zero divisor is refused here because matches() divides by it. "value % 2 = 1" gives number 2
  // and residue 1.
  return reader.take("%") && reader.number(where.number) && where.number != 0 && reader.take("=") &&
         reader.number(where.residue);
}

bool read_insert(Reader& reader, Statement& statement) {
  if (!reader.take("into") || !reader.name(statement.table) || !reader.take("values")) return false;
  // At least one row is required, and a comma after a row demands another, so a trailing comma
  // fails.
  do {
    int64_t id = 0;
    Value value;
    if (!reader.take("(") || !reader.number(id) || !reader.take(",") || !reader.literal(value) ||
        !reader.take(")")) {
      return false;
    }
    statement.rows.emplace_back(id, value);
  } while (reader.take(","));
  return true;
}

bool read_select(Reader& reader, Statement& statement) {
  do {
    Column column = Column::KEY;
    std::string written;
    // The count is checked before reading, so a third column is refused and the error names it.
    if (statement.columns.size() == 2 || !reader.column(column, written)) return false;
    statement.columns.push_back(column);
    statement.column_names.push_back(written);
  } while (reader.take(","));
  if (!reader.take("from") || !reader.name(statement.table)) return false;
  if (!read_condition(reader, statement.where)) return false;
  // The order is checked but not recorded in the statement; only the key is accepted, and a word
  // after it, such as desc, is left over and fails the parse.
  if (reader.take_all({"order", "by"})) return reader.column(Column::KEY);
  return true;
}

bool read_update(Reader& reader, Statement& statement) {
  if (!reader.name(statement.table) || !reader.take("set") || !reader.column(Column::VALUE) ||
      !reader.take("=")) {
    return false;
  }
  NewValue& set = statement.set;
  // The value column after the '=' means that the new value is computed from the old one;
  // otherwise a literal must follow.
  if (reader.column(Column::VALUE)) {
    if (reader.take("||")) {
      set.kind = NewValue::CONCATENATE;
      do {
        std::string text;
        if (!reader.text(text)) return false;
        // "v || 'a' || 'b'" ends with the suffix ab, so applying it takes a single append.
        set.suffix += text;
      } while (reader.take("||"));
    } else {
      set.kind = NewValue::PLUS;
      bool minus = reader.take("-");
      if (!minus && !reader.take("+")) return false;
      if (!reader.number(set.number)) return false;
      // Subtraction is stored as adding the negative: "value - 5" becomes PLUS with -5.
      if (minus) set.number = -set.number;
    }
  } else if (!reader.literal(set.literal)) {
    return false;
  }
  return read_condition(reader, statement.where);
}

// Chooses the form by the leading words and sets kind before the rest is read. A true result does
// not mean that all tokens were used; parse_statement() checks that.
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
  // Unlike begin, nothing is skipped after these words, so "commit work" is refused.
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
    // A table named "if" can still be dropped, since "if" is given back when "exists" does not
    // follow.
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
  // Nothing has been taken at this point, so the error names the first word.
  return false;
}

}  // namespace

std::string Value::shown() const {
  switch (kind) {
    case NUMBER:
      return std::to_string(number);
    case TEXT:
      return text;
    case NUL:
      break;
  }
  return "NULL";
}

bool Condition::matches(int64_t id, const Value& value) const {
  // These two are decided before the value's kind is looked at, so a row holding NULL or a text
  // can still be found by its key.
  if (kind == ALL) return true;
  if (kind == ID_EQUALS) return id == number;
  if (value.kind != Value::NUMBER) return false;
  switch (kind) {
    case VALUE_EQUALS:
      return value.number == number;
    case VALUE_ABOVE:
      return value.number > number;
    case VALUE_MODULO:
      // The remainder takes the sign of the row's value: with divisor 2, 5 leaves 1 but -5 leaves
      // -1, which does not match residue 1.
      return value.number % number == residue;
    default:
      return false;
  }
}

Value NewValue::of(const Value& old_value) const {
  switch (kind) {
    case LITERAL:
      return literal;
    case PLUS:
      if (old_value.kind != Value::NUMBER) return old_value;
      return Value::of_number(old_value.number + number);
    case CONCATENATE:
      break;
  }
  // Must precede the append, since shown() would turn NULL into the word and produce a text such
  // as NULLa.
  if (old_value.kind == Value::NUL) return old_value;
  // An integer becomes a text here: 12 with the suffix a gives 12a.
  return Value::of_text(old_value.shown() + suffix);
}

common::Status parse_statement(std::string_view sql, Statement& statement) {
  // Clears a reused statement, because rows, columns and suffix are appended to. After a failure
  // it holds whatever was read up to the error.
  statement = Statement{};
  Reader reader(tokens_of(sql));
  if (!read_statement(reader, statement) || !reader.at_end()) return reader.error();
  return common::Status();
}

}  // namespace designs
