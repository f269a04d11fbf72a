/*
 * Turns the text of a test case into the model in one forward pass. The Lexer cuts words and brace
 * blocks and tracks lines; the Parser takes a token at a time, and the handler of each keyword
 * consumes the name and block that belong to it. The first problem ends the parse as a CaseError
 * and leaves what was stored before it in the model. The permutation is resolved against the steps
 * already stored, so it has to follow them. Token text is a view into the caller's text, which
 * must stay alive and unchanged during the parse.
 */
#include "conctest/test_case_parser.h"

#include <unordered_map>
#include <vector>

#include "conctest/sql_statements.h"

namespace {

// kWord covers keywords and names alike; the Parser tells them apart by where they stand.
enum class TokenKind { kWord, kBlock, kEnd, kError };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;  // a word, or the text between a block's braces
  int line = 1;           // line where the token starts
  std::string error;      // for kError
};

// Cuts the text into words, brace blocks and comments, counting lines.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token next() {
    skip_blanks_and_comments();
    Token token;
    token.line = line_;
    if (pos_ == text_.size()) {
      // Point at the last line of the file, not the empty one after its final line end.
      if (!text_.empty() && text_.back() == '\n') token.line = line_ - 1;
      return token;
    }
    char c = text_[pos_];
    if (c == '{') return block();
    // The position stays on the brace, so a further call would give the same error again.
    if (c == '}') {
      token.kind = TokenKind::kError;
      token.error = "'}' without a matching '{'";
      return token;
    }
    size_t start = pos_;
    // A word also ends at a brace or '#', so "setup{" gives the word setup and leaves the block
    // for the next call. The character at pos_ is none of the stop characters here, so a word has
    // at least one character.
    while (pos_ < text_.size() && !is_white_space(text_[pos_]) && text_[pos_] != '{' &&
           text_[pos_] != '}' && text_[pos_] != '#') {
      ++pos_;
    }
    token.kind = TokenKind::kWord;
    token.text = text_.substr(start, pos_ - start);
    return token;
  }

 private:
  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // Stops at the line end without consuming it, so that the white space branch counts the
      // line.
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (is_white_space(c)) {
        if (c == '\n') ++line_;
        ++pos_;
      } else {
        return;
      }
    }
  }

  // At '{': the block up to the matching '}' outside single-quoted strings.
  Token block() {
    Token token;
    token.line = line_;
    size_t start = ++pos_;
    bool in_string = false;
    int string_line = 0;
    // Braces do not nest: an inner '{' is plain text, and the first '}' outside quotes ends the
    // block. '#' starts no comment in here.
    for (; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '\n') ++line_;
      // A doubled quote flips the state twice, so 'it''s' is still inside the string after the
      // pair and needs no special case. If the text runs out inside a string, string_line holds
      // the line of the last quote seen, the one that left the string open.
      if (c == '\'') {
        in_string = !in_string;
        string_line = line_;
      }
      if (c == '}' && !in_string) {
        token.kind = TokenKind::kBlock;
        token.text = text_.substr(start, pos_ - start);
        ++pos_;
        return token;
      }
    }
    token.kind = TokenKind::kError;
    if (in_string) {
      token.line = string_line;
      token.error = "unterminated string: no closing quote before the end of the file";
    } else {
      token.error = "unterminated block: no '}' for this '{'";
    }
    return token;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// The word in single quotes, for messages.
std::string quoted(std::string_view word) {
  std::string text = "'";
  text.append(word);
  text += '\'';
  return text;
}

// teardown is listed although keyword() rejects it. This keeps it from being used as a name and
// lets it end a permutation, so that it gets its own message there instead of "undefined step".
bool is_keyword(std::string_view word) {
  return word == "setup" || word == "teardown" || word == "session" || word == "step" ||
         word == "permutation";
}

// Letters, digits and '_', not starting with a digit, and not a keyword.
std::optional<std::string> name_problem(std::string_view word) {
  // Tested first because a keyword would pass the character rules below. A step named setup could
  // not be listed in a permutation, where that word ends the list.
  if (is_keyword(word)) return quoted(word) + " is a keyword, not a name";
  bool valid = !word.empty() && !(word[0] >= '0' && word[0] <= '9');
  for (char c : word) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') valid = false;
  }
  if (valid) return std::nullopt;
  return "invalid name " + quoted(word) +
         ": a name is letters, digits and '_', not starting with a digit";
}

// One pass over the tokens, filling the model as it goes.
class Parser {
 public:
  Parser(std::string_view text, TestCaseAnalyzer& model) : lexer_(text), model_(model) {}

  std::optional<CaseError> parse() {
    for (;;) {
      Token token = take();
      if (token.kind == TokenKind::kError) return CaseError{token.line, token.error};
      if (token.kind == TokenKind::kEnd) {
        if (!seen_permutation_) return CaseError{token.line, "missing permutation"};
        return std::nullopt;
      }
      // setup() and step() take their own blocks, so a block that arrives here belongs to no
      // keyword.
      if (token.kind == TokenKind::kBlock) {
        return CaseError{token.line, "a '{' block must follow 'setup' or 'step NAME'"};
      }
      std::optional<CaseError> error = keyword(token);
      if (error) return error;
    }
  }

 private:
  // Serves the token that was put back before asking the lexer. One slot is enough: only
  // permutation() puts a token back, and it returns to parse() at once, which takes it next.
  Token take() {
    if (pending_) {
      Token token = std::move(*pending_);
      // Moving out of the value leaves the optional engaged, so without the reset the same slot
      // would be served again.
      pending_.reset();
      return token;
    }
    return lexer_.next();
  }

  void put_back(Token token) { pending_ = std::move(token); }

  std::optional<CaseError> keyword(const Token& token) {
    std::string_view word = token.text;
    if (word == "teardown") return CaseError{token.line, "teardown is not supported"};
    if (!is_keyword(word)) {
      return CaseError{token.line, "unknown keyword " + quoted(word)};
    }
    // Handled ahead of the order check below, so that a second permutation gets the message naming
    // the line of the first.
    if (word == "permutation") return permutation(token);
    if (seen_permutation_) {
      return CaseError{token.line,
                       quoted(word) + " after the permutation; the permutation comes last"};
    }
    if (word == "setup") return setup(token);
    if (word == "session") return session(token);
    return step(token);
  }

  std::optional<CaseError> setup(const Token& keyword) {
    // A stored transaction means that a session line has been read, which closes the part where
    // setup blocks may stand.
    if (!model_.transactions.empty()) {
      return CaseError{keyword.line,
                       "per-session setup is not supported; put setup blocks before the first "
                       "session"};
    }
    Token block = take();
    if (block.kind == TokenKind::kError) return CaseError{block.line, block.error};
    if (block.kind != TokenKind::kBlock)
      return CaseError{keyword.line, "expected '{' after 'setup'"};
    for (std::string& statement : split_statements(block.text)) {
      model_.setup_sqls.push_back(std::move(statement));
    }
    return std::nullopt;
  }

  std::optional<CaseError> session(const Token& keyword) {
    Token name = take();
    if (name.kind == TokenKind::kError) return CaseError{name.line, name.error};
    // The token found instead may stand lines further down or be the end of the file, so the error
    // points at the keyword that lacks its name.
    if (name.kind != TokenKind::kWord) {
      return CaseError{keyword.line, "expected a session name after 'session'"};
    }
    std::optional<CaseError> error = claim_name(name);
    if (error) return error;
    auto* transaction = new Transaction();
    transaction->name = std::string(name.text);
    // From here the model owns the transaction and deletes it in its destructor.
    model_.transactions.push_back(transaction);
    return std::nullopt;
  }

  std::optional<CaseError> step(const Token& keyword) {
    // This also guarantees that size() - 1 below does not wrap around.
    if (model_.transactions.empty()) return CaseError{keyword.line, "step before any session"};
    Token name = take();
    if (name.kind == TokenKind::kError) return CaseError{name.line, name.error};
    if (name.kind != TokenKind::kWord) {
      return CaseError{keyword.line, "expected a step name after 'step'"};
    }
    // Claimed before the block is read, so a bad or duplicate name is reported ahead of a problem
    // in the block.
    std::optional<CaseError> error = claim_name(name);
    if (error) return error;
    std::string step_name(name.text);
    Token block = take();
    if (block.kind == TokenKind::kError) return CaseError{block.line, block.error};
    if (block.kind != TokenKind::kBlock) {
      return CaseError{name.line, "expected '{' after 'step " + step_name + "'"};
    }
    // The split is used for its count alone. What gets stored is the trimmed block, with inner
    // line ends and a final semicolon as written.
    size_t count = split_statements(block.text).size();
    if (count != 1) {
      std::string what = count == 0 ? "no statement" : std::to_string(count) + " statements";
      return CaseError{block.line,
                       "step " + step_name + " holds " + what + "; a step holds exactly one"};
    }
    // Created after the last check, so no error return can leave it without an owner.
    auto* operation = new Operation();
    operation->sql = std::string(trim_white_space(block.text));
    // A step belongs to the latest session: after two session lines the index is 1.
    operation->transaction_index = static_cast<int32_t>(model_.transactions.size() - 1);
    operation->name = step_name;
    // claim_name() has ruled out a repeated name; emplace() would otherwise keep the old entry and
    // leave this operation unowned.
    model_.operation_map.emplace(step_name, operation);
    return std::nullopt;
  }

  // The step names up to the next keyword or the end of the file.
  std::optional<CaseError> permutation(const Token& keyword) {
    if (seen_permutation_) {
      return CaseError{keyword.line,
                       "repeated permutation; a test case has exactly one (first on line " +
                           std::to_string(permutation_line_) + ")"};
    }
    seen_permutation_ = true;
    permutation_line_ = keyword.line;
    for (;;) {
      Token name = take();
      // A keyword, a block, an error or the end of the text closes the list. The token goes back
      // so that parse() handles it: a session here becomes the error about order, and the end
      // becomes success.
      if (name.kind != TokenKind::kWord || is_keyword(name.text)) {
        put_back(std::move(name));
        return std::nullopt;
      }
      // Session names are not in this map, so listing one is reported as an undefined step.
      auto found = model_.operation_map.find(std::string(name.text));
      if (found == model_.operation_map.end()) {
        return CaseError{name.line, "undefined step " + quoted(name.text) + " in the permutation"};
      }
      // Stores the pointer held in operation_map, not a copy, so a step listed twice appears as
      // the same operation twice.
      model_.permutation->operations.push_back(found->second);
    }
  }

  // Checks a new session or step name and records where it was first used.
  std::optional<CaseError> claim_name(const Token& name) {
    std::optional<std::string> problem = name_problem(name.text);
    if (problem) return CaseError{name.line, *problem};
    // Sessions and steps share this table, so a step cannot reuse a session's name. On a
    // duplicate, emplace() leaves the first entry alone, and it->second is still the line of first
    // use.
    auto [it, inserted] = name_lines_.emplace(std::string(name.text), name.line);
    if (!inserted) {
      return CaseError{name.line, "duplicate name " + quoted(it->first) + " (first used on line " +
                                      std::to_string(it->second) + ")"};
    }
    return std::nullopt;
  }

  Lexer lexer_;
  TestCaseAnalyzer& model_;
  std::optional<Token> pending_;
  std::unordered_map<std::string, int> name_lines_;
  bool seen_permutation_ = false;
  int permutation_line_ = 0;
};

}  // namespace

std::optional<CaseError> parse_test_case(std::string_view text, TestCaseAnalyzer& model) {
  // CaseError holds its message as a string of its own, so the result outlives the Parser and its
  // tokens.
  return Parser(text, model).parse();
}
