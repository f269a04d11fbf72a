/*
 * Turns the text of a case file into a CaseFile in one forward pass, or fails with the first
 * problem found. parse_case refuses a NUL byte, then a Parser pulls tokens from its Lexer, looking
 * at most one token ahead, and hands each section keyword to a method that reads what follows it.
 * Names become indexes into the lists filled so far, so steps must be read before a permutation
 * uses them. When the text ends without a permutation, finish generates every interleaving,
 * provided their number and size stay within the limits.
 */
#include "conctest/case_parser.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "conctest/case_interleavings.h"
#include "conctest/quoted_input.h"
#include "conctest/sql_statements.h"

namespace conctest {

using common::Status;

namespace {

// The failure of a case text: "LINE: MESSAGE".
Status fail(int64_t line, const std::string& message) {
  return Status::failure(std::to_string(line) + ": " + message);
}

enum class TokenKind { WORD, QUOTED_NAME, BLOCK, OPEN, CLOSE, COMMA, END, ERROR };

// Which fields count depends on kind: body is set only for BLOCK and error only for ERROR, while
// BLOCK and END leave text empty. body is a view, so it is good only as long as the text given to
// parse_case.
struct Token {
  TokenKind kind = TokenKind::END;
  std::string text;       // a word, or a quoted name without its quotes
  std::string_view body;  // a block's inner text, within the parsed text
  int64_t line = 1;       // line where the token starts
  std::string error;      // for ERROR
};

// Cuts the text outside blocks into words, quoted names, blocks and punctuation, skipping white
// space and '#' comments and counting lines.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The statements of the "# judge: final STATEMENT" comments met so far, in file order.
  const std::vector<std::string>& final_statements() const { return final_statements_; }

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
    if (c == '"') return quoted_name();
    if (c == '}') return error(token, "'}' without a matching '{'");
    if (c == '(' || c == ')' || c == ',') {
      ++pos_;
      token.kind = c == '(' ? TokenKind::OPEN : c == ')' ? TokenKind::CLOSE : TokenKind::COMMA;
      token.text = std::string(1, c);
      return token;
    }
    // Every character that ends a word has been skipped or handled above, so the loop takes at
    // least one character. A character added to ends_word without a branch of its own above would
    // yield an empty word without moving on.
    size_t start = pos_;
    while (pos_ < text_.size() && !ends_word(text_[pos_])) ++pos_;
    token.kind = TokenKind::WORD;
    token.text = std::string(text_.substr(start, pos_ - start));
    return token;
  }

 private:
  // Punctuation and quotes end a word without white space between them: `a(b` is the word a, an
  // opening parenthesis and the word b, and `a"b"` is a word followed by a quoted name.
  static bool ends_word(char c) {
    return is_white_space(c) || c == '{' || c == '}' || c == '#' || c == '(' || c == ')' ||
           c == ',' || c == '"';
  }

  // Keeps the token's line, so a report points at where the construct starts and not at where the
  // lexer gave up. pos_ and line_ need no repair, since the parser stops at the first error.
  static Token error(Token token, std::string message) {
    token.kind = TokenKind::ERROR;
    token.error = std::move(message);
    return token;
  }

  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '#') {
        // The loop stops at the line feed without taking it, so that the next round counts it in
        // line_. Taking it here uncounted would make every later line number one too low.
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        take_final_statement(text_.substr(start, pos_ - start));
      } else if (is_white_space(c)) {
        if (c == '\n') ++line_;
        ++pos_;
      } else {
        return;
      }
    }
  }

  // Keeps the statement of a comment "# judge: final STATEMENT" (white space around STATEMENT
  // dropped); any other comment is nothing.
  void take_final_statement(std::string_view comment) {
    // The mark must match exactly from the '#' on, so `#judge: final select 1` is an ordinary
    // comment. Comments inside a block never come here, because block() consumes them with the
    // block.
    constexpr std::string_view MARK = "# judge: final ";
    if (!comment.starts_with(MARK)) return;
    std::string_view sql = comment.substr(MARK.size());
    while (!sql.empty() && is_white_space(sql.front())) sql.remove_prefix(1);
    while (!sql.empty() && is_white_space(sql.back())) sql.remove_suffix(1);
    if (!sql.empty()) final_statements_.emplace_back(sql);
  }

  int64_t line_ends(size_t from, size_t to) const {
    int64_t count = 0;
    for (size_t i = from; i < to; ++i) count += text_[i] == '\n';
    return count;
  }

  // At '{': the block up to the first '}' outside quoted SQL and comments.
  Token block() {
    Token token;
    token.line = line_;
    size_t start = ++pos_;
    size_t inner_open = std::string_view::npos;  // a '{' outside quotes and comments
    while (pos_ < text_.size()) {
      if (text_[pos_] == '{' && inner_open == std::string_view::npos) inner_open = pos_;
      if (text_[pos_] == '}') {
        // SQL has no bare braces: one inside the block means an earlier '}' is missing, and
        // the block has run on into the next construct.
        if (inner_open != std::string_view::npos) {
          return error(token, "'{' on line " +
                                  std::to_string(token.line + line_ends(start, inner_open)) +
                                  " inside the block opened here: is this block's '}' missing?");
        }
        token.kind = TokenKind::BLOCK;
        token.body = text_.substr(start, pos_ - start);
        line_ += line_ends(start, pos_);
        ++pos_;
        return token;
      }
      SqlSpan span = sql_span_at(text_, pos_);
      // An unclosed quote or comment swallows each '}' after it, so the report names the line
      // where that construct opened as well as the line of the block.
      if (!span.closed) {
        int64_t open_line = token.line + line_ends(start, pos_);
        return error(token, "unterminated block: no '}' for this '{' (" + describe(span.kind) +
                                " opened on line " + std::to_string(open_line) +
                                " is not closed before the end of the file)");
      }
      pos_ = span.end;
    }
    return error(token, "unterminated block: no '}' for this '{'");
  }

  static std::string describe(SqlQuoteKind kind) {
    switch (kind) {
      case SqlQuoteKind::STRING:
        return "a string";
      case SqlQuoteKind::IDENTIFIER:
        return "a quoted identifier";
      case SqlQuoteKind::DOLLAR_BODY:
        return "a dollar-quoted body";
      case SqlQuoteKind::BLOCK_COMMENT:
        return "a comment";
      default:
        return "a construct";
    }
  }

  // At '"': the name up to the closing '"' on the same line, with "" standing for one '"'.
  Token quoted_name() {
    Token token;
    token.line = line_;
    // A name cannot hold a line feed, so line_ needs no update here. Doubled quotes are taken as a
    // pair: `"a""b"` gives the name a"b, and the second quote of the pair is skipped so that it
    // does not close the name.
    for (size_t i = pos_ + 1; i < text_.size() && text_[i] != '\n'; ++i) {
      if (text_[i] != '"') {
        token.text += text_[i];
      } else if (i + 1 < text_.size() && text_[i + 1] == '"') {
        token.text += '"';
        ++i;
      } else {
        token.kind = TokenKind::QUOTED_NAME;
        pos_ = i + 1;
        return token;
      }
    }
    return error(token, "unterminated quoted name: no closing '\"' on its line");
  }

  std::vector<std::string> final_statements_;
  std::string_view text_;
  size_t pos_ = 0;
  int64_t line_ = 1;
};

bool is_section_keyword(std::string_view word) {
  return word == "setup" || word == "teardown" || word == "session" || word == "step" ||
         word == "permutation";
}

bool is_keyword(std::string_view word) { return is_section_keyword(word) || word == "notices"; }

// Double quotes turn a keyword into a name: "step" in quotes can name a step, while the bare word
// cannot. A bare word's spelling is not checked here; in a permutation a malformed one matches no
// defined step and is reported as undefined.
bool is_name(const Token& token) {
  return token.kind == TokenKind::QUOTED_NAME ||
         (token.kind == TokenKind::WORD && !is_keyword(token.text));
}

// Letters, digits and '_', not starting with a digit, and not a keyword.
// Fails with the problem, without a line.
Status plain_name_problem(std::string_view word) {
  if (is_keyword(word)) return Status::failure(quoted_input(word) + " is a keyword, not a name");
  bool valid = !word.empty() && !(word[0] >= '0' && word[0] <= '9');
  for (char c : word) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') valid = false;
  }
  if (valid) return {};
  return Status::failure(
      "invalid name " + quoted_input(word) +
      ": a name is letters, digits and '_', not starting with a digit, or in double quotes");
}

// What a token is, for messages.
std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::WORD:
      return quoted_input(token.text);
    case TokenKind::QUOTED_NAME:
      return "the quoted name " + quoted_input(token.text);
    case TokenKind::BLOCK:
      return "a '{' block";
    case TokenKind::END:
      return "the end of the file";
    default:
      return "'" + token.text + "'";
  }
}

// "unexpected X" for a token found where it does not belong.
std::string unexpected(const Token& token) {
  if (token.kind == TokenKind::QUOTED_NAME)
    return "unexpected quoted name " + quoted_input(token.text);
  return "unexpected " + describe(token);
}

// Name to index in its list (sessions or steps): the two name spaces.
using NameIndex = std::unordered_map<std::string, size_t>;

// One pass over the tokens, filling the file's data as it goes.
class Parser {
 public:
  Parser(std::string_view text, CaseFile& out) : lexer_(text), out_(out) {}

  // Each round handles one whole section: keyword() reads from the keyword to the last token that
  // belongs to it, so the next token taken here must again be a keyword or the end. A block or a
  // name met here therefore has nothing it could belong to.
  Status parse() {
    for (;;) {
      Token token = take();
      if (token.kind == TokenKind::ERROR) return fail(token.line, token.error);
      if (token.kind == TokenKind::END) return finish(token);
      if (token.kind == TokenKind::BLOCK) {
        return fail(token.line, "a '{' block must follow 'setup', 'teardown' or 'step NAME'");
      }
      if (token.kind != TokenKind::WORD) {
        return fail(token.line, unexpected(token) + " where a keyword belongs");
      }
      Status error = keyword(token);
      if (!error.ok()) return error;
    }
  }

 private:
  Token take() {
    if (pending_) {
      Token token = std::move(*pending_);
      pending_.reset();
      return token;
    }
    return lexer_.next();
  }

  // The reference points into pending_ and dies with the next take(). A caller that needs the
  // token for longer must take it and keep its own copy.
  const Token& peek() {
    if (!pending_) pending_ = lexer_.next();
    return *pending_;
  }

  Status finish(const Token& end) {
    // The lexer collects the judge's statements while it skips comments, so the list is complete
    // only now that it has reached the end of the text.
    out_.final_sqls = lexer_.final_statements();
    if (out_.sessions.empty() && !seen_permutation_) {
      return fail(end.line, "nothing to run: no session and no permutation");
    }
    if (seen_permutation_) return {};
    // Sessions without any step get this far too: the count is then 1, and add_every_interleaving
    // adds a single permutation with no entries.
    int64_t count = count_interleavings(out_);
    if (count > MAX_INTERLEAVINGS) {
      return fail(end.line, "no permutation given, and the steps have more than " +
                                std::to_string(MAX_INTERLEAVINGS) +
                                " interleavings; list the permutations to run");
    }
    int64_t steps = static_cast<int64_t>(out_.steps.size());
    // count is at most MAX_INTERLEAVINGS here, which keeps the product small enough for int64_t.
    // With 100000 interleavings, 40 steps make exactly 4000000 entries and pass, while 41 steps
    // fail.
    if (count * steps > MAX_INTERLEAVING_ENTRIES) {
      return fail(end.line, "no permutation given, and the steps' " + std::to_string(count) +
                                " interleavings of " + std::to_string(steps) +
                                " steps each hold more than " +
                                std::to_string(MAX_INTERLEAVING_ENTRIES) +
                                " steps in all; list the permutations to run");
    }
    // Weighs each step by the statements it sends, an empty step as 1: steps with 0, 1 and 4
    // statements weigh 6 per interleaving. The weight is never below the number of steps, so the
    // check above is the narrower one, and it comes first because its message gives the figures.
    int64_t per_interleaving = 0;
    for (const CaseStep& step : out_.steps) {
      per_interleaving += std::max<int64_t>(1, static_cast<int64_t>(step.sqls.size()));
    }
    if (count * per_interleaving > MAX_INTERLEAVING_ENTRIES) return too_many_statements(end.line);
    add_every_interleaving(out_);
    return {};
  }

  Status keyword(const Token& token) {
    const std::string& word = token.text;
    if (word == "notices") {
      return fail(token.line, "'notices' belongs in a marker list, as in 'a(b notices 1)'");
    }
    if (!is_section_keyword(word)) {
      return fail(token.line, "unknown keyword " + quoted_input(word));
    }
    if (word == "permutation") return permutation(token);
    // Tested after `permutation` has been dealt with, so that one permutation may follow another.
    // The other sections are refused because a permutation resolves its names at once, against the
    // steps read before it.
    if (seen_permutation_) {
      return fail(token.line, "'" + word + "' after a permutation; permutations come last");
    }
    if (word == "session") return session(token);
    if (word == "step") return step(token);
    // The same two keywords mean the case's own blocks until the first session and the latest
    // session's blocks from then on, so no top-level block can come after a session.
    if (out_.sessions.empty()) return top_level_block(token);
    return session_block(token);
  }

  // The statements of the block that must follow `keyword`, described as after_what.
  Status block(const Token& keyword, const std::string& after_what,
               std::vector<std::string>& sqls) {
    Token block = take();
    if (block.kind == TokenKind::ERROR) return fail(block.line, block.error);
    if (block.kind != TokenKind::BLOCK) {
      return fail(keyword.line, "expected '{' after " + after_what);
    }
    // Statements are appended, not assigned, which lets several top-level setup blocks add up in
    // file order.
    for (std::string& statement : split_statements(block.body)) {
      sqls.push_back(std::move(statement));
    }
    return {};
  }

  Status top_level_block(const Token& keyword) {
    if (keyword.text == "setup") {
      if (teardown_line_ > 0) {
        return fail(keyword.line, "setup after the teardown block (line " +
                                      std::to_string(teardown_line_) +
                                      "); setup blocks come before it");
      }
      return block(keyword, "'setup'", out_.setup_sqls);
    }
    if (teardown_line_ > 0) {
      return fail(keyword.line, "repeated teardown; a case has at most one (first on line " +
                                    std::to_string(teardown_line_) + ")");
    }
    teardown_line_ = keyword.line;
    return block(keyword, "'teardown'", out_.teardown_sqls);
  }

  // A setup before the current session's first step, or a teardown after its last one.
  Status session_block(const Token& keyword) {
    // The latest session is the one these blocks belong to. The three session_ fields record how
    // far it has come and enforce the order of setup, steps, teardown, with at most one setup and
    // one teardown.
    CaseSession& session = out_.sessions.back();
    std::string of_session = " of session " + quoted_input(session.name);
    if (session_teardown_line_ > 0) {
      return fail(keyword.line, "'" + keyword.text + "' after the teardown" + of_session +
                                    " (line " + std::to_string(session_teardown_line_) +
                                    "); its teardown comes last");
    }
    if (keyword.text == "setup") {
      if (session_setup_line_ > 0) {
        return fail(keyword.line, "repeated setup" + of_session + " (first on line " +
                                      std::to_string(session_setup_line_) + ")");
      }
      if (session_steps_ > 0) {
        return fail(keyword.line, "setup after the steps" + of_session +
                                      "; a session's setup comes before its steps");
      }
      session_setup_line_ = keyword.line;
      return block(keyword, "'setup'", session.setup_sqls);
    }
    session_teardown_line_ = keyword.line;
    return block(keyword, "'teardown'", session.teardown_sqls);
  }

  // A name after `keyword`, checked; the plain or unquoted text goes to name.
  Status name_after(const Token& keyword, Token& name) {
    name = take();
    if (name.kind == TokenKind::ERROR) return fail(name.line, name.error);
    // When something else stands in the name's place, the report uses the keyword's line, since
    // the token found may be several lines further down. A name that is present but wrong is
    // reported on its own line.
    if (name.kind != TokenKind::WORD && name.kind != TokenKind::QUOTED_NAME) {
      return fail(keyword.line, "expected a " + keyword.text + " name after '" + keyword.text +
                                    "', found " + describe(name));
    }
    if (name.kind == TokenKind::WORD) {
      Status problem = plain_name_problem(name.text);
      if (!problem.ok()) return fail(name.line, problem.message());
    } else if (name.text.empty()) {
      return fail(name.line, "empty quoted name");
    }
    return {};
  }

  Status session(const Token& keyword) {
    Token name;
    Status error = name_after(keyword, name);
    if (!error.ok()) return error;
    auto found = session_names_.find(name.text);
    if (found != session_names_.end()) {
      return fail(name.line, "duplicate session name " + quoted_input(name.text) +
                                 " (first used on line " +
                                 std::to_string(out_.sessions[found->second].line) + ")");
    }
    // The index is the place that push_back fills below, so the name has to be entered before the
    // list grows, and also before name.text is moved away.
    session_names_.emplace(name.text, out_.sessions.size());
    CaseSession session;
    session.name = std::move(name.text);
    session.line = keyword.line;
    out_.sessions.push_back(std::move(session));
    // These fields describe the session just opened. If the previous session's values stayed, its
    // teardown line would make step() and session_block() refuse everything in this one.
    session_setup_line_ = 0;
    session_teardown_line_ = 0;
    session_steps_ = 0;
    return {};
  }

  Status step(const Token& keyword) {
    if (out_.sessions.empty()) return fail(keyword.line, "step before any session");
    if (session_teardown_line_ > 0) {
      return fail(keyword.line, "step after the teardown of session " +
                                    quoted_input(out_.sessions.back().name) + " (line " +
                                    std::to_string(session_teardown_line_) +
                                    "); a session's teardown comes after its steps");
    }
    Token name;
    Status error = name_after(keyword, name);
    if (!error.ok()) return error;
    auto found = step_names_.find(name.text);
    if (found != step_names_.end()) {
      return fail(name.line, "duplicate step name " + quoted_input(name.text) +
                                 " (first used on line " +
                                 std::to_string(out_.steps[found->second].line) + ")");
    }
    CaseStep step;
    step.line = keyword.line;
    step.session = out_.sessions.size() - 1;
    // The name token is passed in place of the keyword, so a missing '{' is reported on the line
    // of the name. The step enters step_names_ and the list only after its block has been read,
    // and both then agree on its index.
    error = block(name, "step " + quoted_input(name.text), step.sqls);
    if (!error.ok()) return error;
    step_names_.emplace(name.text, out_.steps.size());
    step.name = std::move(name.text);
    out_.steps.push_back(std::move(step));
    ++session_steps_;
    return {};
  }

  // The entries up to the next section keyword or the end of the file.
  Status permutation(const Token& keyword) {
    seen_permutation_ = true;
    CasePermutation permutation;
    permutation.line = keyword.line;
    for (;;) {
      const Token& next = peek();
      // `notices` is not a section keyword, so it does not end the list but is reported below as
      // unexpected. A quoted "step" does not end it either, because it is a name. A permutation
      // may end here with no entries at all.
      if (next.kind == TokenKind::END ||
          (next.kind == TokenKind::WORD && is_section_keyword(next.text))) {
        break;
      }
      Token name = take();
      if (name.kind == TokenKind::ERROR) return fail(name.line, name.error);
      if (name.kind == TokenKind::OPEN) {
        return fail(name.line, "'(' without a step name before it in the permutation");
      }
      if (!is_name(name)) {
        return fail(name.line, unexpected(name) + " in the permutation");
      }
      PermutationEntry entry;
      Status error = resolve(name, " in the permutation", entry.step);
      if (!error.ok()) return error;
      if (peek().kind == TokenKind::OPEN) {
        error = markers(name, entry.markers);
        if (!error.ok()) return error;
      }
      // The sum runs over all permutations and is checked at each entry, so parsing stops soon
      // after the limit is passed instead of storing the rest. Two permutations that each list a
      // step of three statements and an empty step add 4 each, 8 in all.
      statements_ += std::max<int64_t>(1, static_cast<int64_t>(out_.steps[entry.step].sqls.size()));
      if (statements_ > MAX_INTERLEAVING_ENTRIES) return too_many_statements(keyword.line);
      permutation.entries.push_back(std::move(entry));
    }
    out_.permutations.push_back(std::move(permutation));
    return {};
  }

  // The limit on what all permutations send together (a step with no statement counts as one),
  // the one that generated interleavings have: it bounds the run's memory by the file's size.
  static Status too_many_statements(int64_t line) {
    return fail(line, "the permutations send more than " +
                          std::to_string(MAX_INTERLEAVING_ENTRIES) +
                          " statements in all; list fewer or shorter steps");
  }

  Status resolve(const Token& name, const std::string& where, size_t& step) {
    auto found = step_names_.find(name.text);
    if (found == step_names_.end()) {
      return fail(name.line, "undefined step " + quoted_input(name.text) + where);
    }
    step = found->second;
    return {};
  }

  // At '(' after the step `marked`: "*", "NAME" or "NAME notices N", separated by ',', then ')'.
  Status markers(const Token& marked, std::vector<StepMarker>& markers) {
    Token open = take();
    std::string of_step = " of step " + quoted_input(marked.text);
    for (;;) {
      Token item = take();
      if (item.kind == TokenKind::ERROR) return fail(item.line, item.error);
      // markers is empty only before the first item, so this catches `a()` alone. In `a(b,)` the
      // ')' comes after a comma and is reported below as found where a step name or '*' is
      // expected.
      if (item.kind == TokenKind::CLOSE && markers.empty()) {
        return fail(item.line, "empty marker list '()'" + of_step);
      }
      StepMarker marker;
      // Only the bare word is the wildcard; a quoted "*" is a name token and is looked up as a
      // step. In the same way only a bare `notices` after a name starts a count.
      if (item.kind == TokenKind::WORD && item.text == "*") {
        marker.any_session = true;
      } else if (is_name(item)) {
        Status error = resolve(item, " in the markers" + of_step, marker.step);
        if (!error.ok()) return error;
        if (peek().kind == TokenKind::WORD && peek().text == "notices") {
          take();
          error = notice_count(take(), marker.notices);
          if (!error.ok()) return error;
        }
      } else {
        return fail(item.line, "expected a step name or '*' in the markers" + of_step + ", found " +
                                   describe(item));
      }
      markers.push_back(marker);
      Token separator = take();
      if (separator.kind == TokenKind::ERROR) return fail(separator.line, separator.error);
      if (separator.kind == TokenKind::CLOSE) return {};
      if (separator.kind != TokenKind::COMMA) {
        return fail(separator.line, "expected ',' or ')' in the markers" + of_step +
                                        " (opened on line " + std::to_string(open.line) +
                                        "), found " + describe(separator));
      }
    }
  }

  static Status notice_count(const Token& number, int64_t& notices) {
    // The limit of 18 digits keeps stoll from overflowing, as the largest such number,
    // 999999999999999999, fits in int64_t. Signs are refused by the digit test, so a count read
    // here is never negative and cannot be mistaken for the -1 that means no count.
    bool digits =
        number.kind == TokenKind::WORD && !number.text.empty() && number.text.size() <= 18;
    for (char c : number.text) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
      return fail(number.line, "expected a count of at most 18 digits after 'notices', found " +
                                   describe(number));
    }
    notices = std::stoll(number.text);
    return {};
  }

  Lexer lexer_;
  CaseFile& out_;
  // The one token of lookahead. take() must empty it before asking the lexer again, or tokens
  // would come out of order.
  std::optional<Token> pending_;
  NameIndex session_names_;
  NameIndex step_names_;
  bool seen_permutation_ = false;
  int64_t statements_ = 0;  // sent by the permutations so far, each entry with its statements
  // Lines are counted from 1, so 0 can stand for a teardown that has not been seen.
  int64_t teardown_line_ = 0;
  // The current session's setup and teardown lines (0: none yet) and its number of steps.
  int64_t session_setup_line_ = 0;
  int64_t session_teardown_line_ = 0;
  size_t session_steps_ = 0;
};

// The line of the first NUL byte in text, or 0 when there is none.
int64_t nul_line(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return 0;
  int64_t line = 1;
  for (size_t i = 0; i < nul; ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

// After a failure out may already hold the sections read before the error, so it is complete only
// when the status is ok. text has to stay valid during the call, as the lexer works on views into
// it; the strings stored in out are their own copies.
Status parse_case(std::string_view text, CaseFile& out) {
  int64_t line = nul_line(text);
  if (line > 0) return fail(line, "a NUL byte in the file; a case file is text");
  return Parser(text, out).parse();
}

}  // namespace conctest
