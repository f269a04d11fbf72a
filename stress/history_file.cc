/*
 * Turns a History into JSON lines and back. Writing builds each line by appending to a string;
 * reading splits the text at line feeds and runs a Cursor over each line, the header first and
 * then one transaction per line, pushing ops and values straight into the History's shared arrays.
 * Steps are only skipped over while reading and kept as a view into History::text;
 * transaction_steps parses them when asked. The text must therefore be in its final place before
 * parsing starts and stay there while the views are used.
 */
#include "stress/history_file.h"

#include <cstdio>
#include <cstring>

#include "common/whole_file.h"

namespace stress {

namespace {

// The longest int64_t takes 20 characters with its sign, so 24 bytes hold it and the terminating
// zero.
void append_number(std::string& out, int64_t number) {
  char buffer[24];
  int length = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number));
  out.append(buffer, static_cast<size_t>(length));
}

// A cursor over one line of JSON; the first error sticks and later reads fail quietly.
class Cursor {
 public:
  Cursor(const char* begin, const char* end) : p_(begin), end_(end) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const char* position() const { return p_; }

  // Returns false so that a parser can fail and return in one statement. Keeping the first message
  // matters because callers may go on reading for a while before they check ok().
  bool fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  // A line feed is not skipped, since it ends the line; a carriage return is, so files with CRLF
  // line ends parse too.
  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }

  // Takes c after optional white space.
  bool take(char c) {
    skip_space();
    if (p_ < end_ && *p_ == c) return ++p_, true;
    return false;
  }

  bool expect(char c) {
    if (take(c)) return true;
    return fail(std::string("expected '") + c + "'");
  }

  bool peek(char c) {
    skip_space();
    return p_ < end_ && *p_ == c;
  }

  // Checks the length first, so memcmp stays inside the line. Only the four letters are matched:
  // in "nullx" the x is left for the caller's next expect to refuse.
  bool take_null() {
    skip_space();
    if (end_ - p_ >= 4 && std::memcmp(p_, "null", 4) == 0) return p_ += 4, true;
    return false;
  }

  // Reads digits only: in "1.5" it stops at the point, and the caller's next expect fails there.
  // On failure value keeps what it had.
  bool integer(int64_t& value) {
    skip_space();
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return fail("expected a whole number");
    uint64_t n = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      // Tested before multiplying: the largest n let through, 1844674407370955160, still fits in
      // 64 bits after n * 10 + 9, so the sum can't wrap round.
      if (n > (UINT64_MAX - 9) / 10) return fail("number out of range");
      n = n * 10 + static_cast<uint64_t>(*p_++ - '0');
    }
    // The same limit holds for both signs, so the conversion and the negation below can't
    // overflow.
    if (n > static_cast<uint64_t>(INT64_MAX)) return fail("number out of range");
    value = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    return true;
  }

  bool string(std::string& out);
  // Skips one value of any kind.
  bool skip_value();

 private:
  bool hex4(uint32_t& code);

  const char* p_;
  const char* end_;
  std::string error_;
};

bool Cursor::hex4(uint32_t& code) {
  if (end_ - p_ < 4) return fail("short \\u escape");
  code = 0;
  for (int i = 0; i < 4; ++i) {
    char c = *p_++;
    code <<= 4;
    if (c >= '0' && c <= '9')
      code |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      code |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      code |= static_cast<uint32_t>(c - 'A' + 10);
    else
      return fail("bad \\u escape");
  }
  return true;
}

// Spreads the code's bits over one to four bytes, six bits in each byte after the first. For 0xE9
// the two-byte case gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Replaces out, copying whole runs between escapes rather than single bytes. Bytes outside escapes
// pass through unchanged, whatever their encoding. After a failure out may hold part of the
// string.
bool Cursor::string(std::string& out) {
  out.clear();
  if (!expect('"')) return false;
  while (true) {
    const char* run = p_;
    while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
    out.append(run, static_cast<size_t>(p_ - run));
    if (p_ >= end_) return fail("unterminated string");
    // Takes the quote or the backslash that ended the run; past this line it was a backslash, so
    // an escape letter must follow.
    if (*p_++ == '"') return true;
    if (p_ >= end_) return fail("unterminated string");
    char c = *p_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        uint32_t code;
        if (!hex4(code)) return false;
        // A code above 0xFFFF is written as two escapes, which must be joined before encoding:
        // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
          p_ += 2;
          uint32_t low;
          if (!hex4(low)) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        break;
      }
      default:
        return fail("bad escape in a string");
    }
  }
}

// Calls itself for the members of arrays and objects. It finds where a value ends and checks
// little of what is inside: strings keep their escapes unexamined, and numbers and words are told
// only by their characters.
bool Cursor::skip_value() {
  skip_space();
  if (p_ >= end_) return fail("expected a value");
  if (*p_ == '"') {
    // A backslash steps over two bytes, so an escaped quote doesn't end the string.
    ++p_;
    while (p_ < end_ && *p_ != '"') p_ += *p_ == '\\' ? 2 : 1;
    if (p_ >= end_) return fail("unterminated string");
    ++p_;
    return true;
  }
  if (*p_ == '[' || *p_ == '{') {
    char close = *p_ == '[' ? ']' : '}';
    ++p_;
    // The empty array or object is taken here because the loop below expects a value first; for
    // the same reason a comma before the closing bracket fails.
    if (take(close)) return true;
    do {
      if (close == '}') {
        std::string name;
        if (!string(name) || !expect(':')) return false;
      }
      if (!skip_value()) return false;
    } while (take(','));
    return expect(close);
  }
  // Takes a number, true, false or null as one run of characters, such as "1.5e3". An empty run
  // means no value starts here.
  const char* start = p_;
  while (p_ < end_ && (std::strchr("+-.eE", *p_) != nullptr || (*p_ >= '0' && *p_ <= '9') ||
                       (*p_ >= 'a' && *p_ <= 'z'))) {
    ++p_;
  }
  return p_ != start || fail("expected a value");
}

// One op: ["r", KEY, VALUES|null], ["a", KEY, VALUE] or ["w", KEY, VALUE].
bool parse_op(Cursor& in, History& history, Op& op, std::string& scratch) {
  if (!in.expect('[') || !in.string(scratch) || !in.expect(',') || !in.integer(op.key) ||
      !in.expect(',')) {
    return false;
  }
  if (scratch == "r") {
    op.kind = OpKind::READ;
    // Set before any value is pushed, so that first and the count taken after the loop enclose
    // just this READ's values.
    op.first = static_cast<uint32_t>(history.values.size());
    op.count = 0;
    if (in.take_null()) {
      // Differs from an empty array, which leaves known true with count 0: a read that was
      // answered and saw nothing.
      op.known = false;
    } else {
      if (!in.expect('[')) return false;
      if (!in.take(']')) {
        do {
          int64_t value;
          if (!in.integer(value)) return false;
          history.values.push_back(value);
        } while (in.take(','));
        if (!in.expect(']')) return false;
      }
      op.count = static_cast<uint32_t>(history.values.size()) - op.first;
    }
  } else if (scratch == "a" || scratch == "w") {
    op.kind = OpKind::WRITE;
    if (!in.integer(op.value)) return false;
  } else {
    return in.fail("unknown op '" + scratch + "'");
  }
  return in.expect(']');
}

bool parse_outcome(Cursor& in, Outcome& outcome, std::string& scratch) {
  if (!in.string(scratch)) return false;
  if (scratch == "committed")
    outcome = Outcome::COMMITTED;
  else if (scratch == "aborted")
    outcome = Outcome::ABORTED;
  else if (scratch == "undetermined")
    outcome = Outcome::UNDETERMINED;
  else
    return in.fail("unknown outcome '" + scratch + "'");
  return true;
}

// One transaction's line; its steps stay text, as a view into the line.
bool parse_transaction(Cursor& in, History& history, Transaction& txn, std::string& scratch) {
  if (!in.expect('{')) return false;
  txn.first_op = static_cast<uint32_t>(history.ops.size());
  bool have_id = false;
  if (in.take('}')) return in.fail("a transaction needs \"txn\"");
  do {
    // The name shares its storage with the parsers called below, which overwrite it. That works
    // because the chain compares no further once a branch is chosen.
    std::string& name = scratch;
    if (!in.string(name) || !in.expect(':')) return false;
    if (name == "txn") {
      have_id = in.integer(txn.id);
    } else if (name == "session") {
      int64_t session;
      if (in.integer(session)) txn.session = static_cast<int>(session);
    } else if (name == "outcome") {
      // The results of this call and of the integer calls are not tested here: a failure sticks in
      // the cursor and the ok() check after the chain catches it.
      parse_outcome(in, txn.outcome, scratch);
    } else if (name == "begin") {
      in.integer(txn.begin_us);
    } else if (name == "end") {
      in.integer(txn.end_us);
    } else if (name == "ops") {
      if (!in.expect('[')) return false;
      if (!in.take(']')) {
        do {
          Op op;
          if (!parse_op(in, history, op, scratch)) return false;
          history.ops.push_back(op);
        } while (in.take(','));
        if (!in.expect(']')) return false;
      }
    } else if (name == "steps") {
      // Moves to the value first, so that the view starts at its first character and history_line
      // can write it back without leading space.
      in.skip_space();
      const char* start = in.position();
      if (in.skip_value()) txn.steps_json = std::string_view(start, in.position() - start);
    } else {
      in.skip_value();
    }
    if (!in.ok()) return false;
  } while (in.take(','));
  if (!in.expect('}')) return false;
  // Every op pushed since first_op was set belongs to this transaction, so the difference is its
  // count.
  txn.op_count = static_cast<uint32_t>(history.ops.size()) - txn.first_op;
  return have_id || in.fail("a transaction needs \"txn\"");
}

// Members may come in any order and unknown ones are skipped. The format member is required;
// without a workload member, workload keeps the value it came with.
bool parse_header(Cursor& in, Workload& workload, std::string& scratch) {
  bool format = false;
  if (!in.expect('{')) return false;
  do {
    if (!in.string(scratch) || !in.expect(':')) return false;
    if (scratch == "conctest_stress_history") {
      int64_t version;
      if (!in.integer(version)) return false;
      if (version != 1) return in.fail("unknown history version " + std::to_string(version));
      format = true;
    } else if (scratch == "workload") {
      if (!in.string(scratch)) return false;
      if (scratch == "append")
        workload = Workload::APPEND;
      else if (scratch == "register")
        workload = Workload::REGISTER;
      else
        return in.fail("unknown workload '" + scratch + "'");
    } else if (!in.skip_value()) {
      return false;
    }
  } while (in.take(','));
  return in.expect('}') && (format || in.fail("not a conctest-stress history"));
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
  static const char HEX[] = "0123456789abcdef";
  out += '"';
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass for a control character
    // without this conversion.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      out += "\\u00";
      out += HEX[u >> 4];
      out += HEX[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string history_header(Workload workload) {
  return std::string("{\"conctest_stress_history\":1,\"workload\":\"") + workload_name(workload) +
         "\"}\n";
}

// The member names and op letters must match those parse_transaction and parse_op compare with,
// and outcome_name's words those of parse_outcome.
std::string history_line(const History& history, const Transaction& txn) {
  std::string line = "{\"txn\":";
  append_number(line, txn.id);
  line += ",\"session\":";
  append_number(line, txn.session);
  line += ",\"outcome\":\"";
  line += outcome_name(txn.outcome);
  line += "\",\"begin\":";
  append_number(line, txn.begin_us);
  line += ",\"end\":";
  append_number(line, txn.end_us);
  line += ",\"ops\":[";
  const char* write_name = history.workload == Workload::APPEND ? "[\"a\"," : "[\"w\",";
  for (uint32_t i = txn.first_op; i < txn.first_op + txn.op_count; ++i) {
    const Op& op = history.ops[i];
    if (i > txn.first_op) line += ',';
    line += op.kind == OpKind::READ ? "[\"r\"," : write_name;
    append_number(line, op.key);
    line += ',';
    if (op.kind == OpKind::WRITE) {
      append_number(line, op.value);
    } else if (!op.known) {
      line += "null";
    } else {
      line += '[';
      for (uint32_t v = 0; v < op.count; ++v) {
        if (v > 0) line += ',';
        append_number(line, history.values[op.first + v]);
      }
      line += ']';
    }
    line += ']';
  }
  line += "],\"steps\":";
  // A transaction read from a file has only the text of its steps, which is copied unparsed and so
  // comes out byte for byte the same.
  if (txn.steps.empty() && !txn.steps_json.empty()) {
    line.append(txn.steps_json);
  } else {
    line += '[';
    for (size_t i = 0; i < txn.steps.size(); ++i) {
      const Step& step = txn.steps[i];
      if (i > 0) line += ',';
      line += '[';
      append_json_string(line, step.statement);
      line += ',';
      // The time decides, not the text: an empty reply that did arrive is written as "" and stays
      // distinct from null.
      if (step.replied_us < 0)
        line += "null";
      else
        append_json_string(line, step.reply);
      line += ',';
      append_number(line, step.sent_us);
      line += ',';
      append_number(line, step.replied_us);
      line += ']';
    }
    line += ']';
  }
  line += "}\n";
  return line;
}

common::Status write_history(const std::string& path, const History& history) {
  std::string text = history_header(history.workload);
  for (const Transaction& txn : history.transactions) text += history_line(history, txn);
  return common::write_whole_file(path, text);
}

common::Status read_history(const std::string& path, History& history) {
  std::string text;
  bool found = false;
  common::Status read = common::read_whole_file(path, text, found);
  if (!read.ok()) return read;
  // A missing file is told apart from a failed read by found, so it needs its own message.
  if (!found) return common::Status::failure("cannot read " + path + ": No such file or directory");
  return parse_history(std::move(text), path, history);
}

// Drops what history held before. It stops at the first bad line, and history then still holds
// what was parsed up to there.
common::Status parse_history(std::string text, const std::string& label, History& history) {
  history = History();
  // Must come before the pointers below are taken, since the cursors and each steps_json point
  // into this buffer.
  history.text = std::move(text);
  const char* p = history.text.data();
  const char* end = p + history.text.size();
  std::string scratch;
  size_t line_number = 0;
  bool header = false;
  while (p < end) {
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (line_end == nullptr) line_end = end;
    // Blank lines are counted too, so the number in a message is the line's place in the file.
    ++line_number;
    Cursor in(p, line_end);
    in.skip_space();
    if (in.position() != line_end) {
      if (!header) {
        header = parse_header(in, history.workload, scratch);
      } else {
        Transaction txn;
        if (parse_transaction(in, history, txn, scratch)) history.transactions.push_back(txn);
      }
      in.skip_space();
      // A parser stops after its closing brace, so anything but white space left on the line is
      // refused here.
      if (in.ok() && in.position() != line_end) in.fail("text after the line's value");
      if (!in.ok()) {
        return common::Status::failure(label + ":" + std::to_string(line_number) + ": " +
                                       in.error());
      }
    }
    // Without a final line feed this passes end by one, and the loop stops.
    p = line_end + 1;
  }
  if (!header) return common::Status::failure(label + ": empty: not a conctest-stress history");
  return common::Status();
}

// Returns an empty vector when there is neither form. Reading checked only where the steps' text
// ends, so a step of another shape is met first here: it ends the loop, and the steps before it
// are returned.
std::vector<Step> transaction_steps(const Transaction& txn) {
  if (!txn.steps.empty() || txn.steps_json.empty()) return txn.steps;
  std::vector<Step> steps;
  Cursor in(txn.steps_json.data(), txn.steps_json.data() + txn.steps_json.size());
  if (!in.expect('[') || in.take(']')) return steps;
  do {
    Step step;
    if (!in.expect('[') || !in.string(step.statement) || !in.expect(',')) break;
    // null leaves reply empty; replied_us is what then tells that no reply came.
    if (!in.take_null() && !in.string(step.reply)) break;
    if (!in.expect(',') || !in.integer(step.sent_us) || !in.expect(',') ||
        !in.integer(step.replied_us) || !in.expect(']')) {
      break;
    }
    steps.push_back(std::move(step));
  } while (in.take(','));
  return steps;
}

}  // namespace stress
