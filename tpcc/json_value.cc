/*
 * Parses a JSON text by recursive descent into a tree of JsonValue. The Parser's methods share one
 * cursor, at_: value_of looks at the next character and hands over to the method for that kind,
 * and array and object call value_of again for what they contain. On success a method leaves the
 * cursor just past what it read; the first failure is passed up unchanged and ends the parse.
 */
#include "tpcc/json_value.h"

#include <cstdlib>
#include <cstring>

namespace tpcc {

namespace {

// Nesting beyond this is refused rather than followed down the stack.
constexpr int MAX_DEPTH = 64;

// Holds a reference to the text, which must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  common::Status parse(JsonValue& value) {
    common::Status parsed = value_of(value, 0);
    if (!parsed.ok()) return parsed;
    skip_space();
    if (at_ < text_.size()) return fail("text after the value");
    return common::Status();
  }

 private:
  // The failure why at the byte the parser is at.
  common::Status fail(const char* why) const {
    // Bytes count from 0. The cursor may already be past the offending character, as string
    // advances before it checks.
    return common::Status::failure("at byte " + std::to_string(at_) + ": " + why);
  }
  void skip_space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }
  common::Status literal(const char* word) {
    size_t length = std::strlen(word);
    // Near the end of the text compare sees only the bytes left, so a cut-off word such as "tru"
    // is a mismatch.
    if (text_.compare(at_, length, word) != 0) return fail("not a JSON value");
    at_ += length;
    return common::Status();
  }

  // The outermost value has depth 0 and each array or object adds 1, so a value inside 64 of them
  // is still read and one inside 65 is refused.
  common::Status value_of(JsonValue& value, int depth) {
    if (depth > MAX_DEPTH) return fail("nested too deeply");
    skip_space();
    if (at_ >= text_.size()) return fail("a value is missing");
    char c = text_[at_];
    if (c == '{') return object(value, depth);
    if (c == '[') return array(value, depth);
    // The comma operator sets the kind first, then returns the status of string.
    if (c == '"') return value.kind = JsonValue::STRING, string(value.text);
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::BOOL;
      value.boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return value.kind = JsonValue::NUL, literal("null");
    return number(value);
  }

  common::Status number(JsonValue& value) {
    const char* start = text_.c_str() + at_;
    // value_of sends whatever it does not recognise here, so this test also turns away stray
    // letters and punctuation.
    if (*start != '-' && (*start < '0' || *start > '9')) return fail("not a JSON value");
    char* end = nullptr;
    value.number = std::strtod(start, &end);
    if (end == start) return fail("not a number");
    value.kind = JsonValue::NUMBER;
    // Keeps the digits as written, since a double cannot hold every large integer:
    // 9007199254740993 would come back from number as 9007199254740992.
    value.text.assign(start, static_cast<size_t>(end - start));
    at_ += static_cast<size_t>(end - start);
    return common::Status();
  }

  // Expects the cursor on the opening quote. Serves both string values and the member names of
  // object.
  common::Status string(std::string& out) {
    ++at_;  // the opening quote
    out.clear();
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // UTF-8 text would be refused.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash at the very end leaves the loop and is reported below as an unclosed string.
      if (at_ >= text_.size()) break;
      char escaped = text_[at_++];
      const char* plain = std::strchr("\"\\/bfnrt", escaped);
      if (plain == nullptr && escaped != 'u') return fail("a bad escape in a string");
      if (escaped == 'u') {
        if (at_ + 4 > text_.size()) return fail("a bad escape in a string");
        unsigned code =
            static_cast<unsigned>(std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16));
        at_ += 4;
        // Code points below 0x800 only: tpcc writes no others.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else {
          // Two bytes of UTF-8: the upper five bits, then the lower six. For 00e9 that gives 0xC3
          // and 0xA9.
          out += static_cast<char>(0xC0 | (code >> 6 & 0x1F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        // The two literals run in parallel: n is at index 5 of the escape letters, and index 5
        // here is the newline.
        out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
      }
    }
    if (at_ >= text_.size()) return fail("a string is not closed");
    ++at_;
    return common::Status();
  }

  common::Status array(JsonValue& value, int depth) {
    value.kind = JsonValue::ARRAY;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return common::Status();
    }
    while (true) {
      // The element is added first and parsed in place, so after a failure value still holds the
      // incomplete one.
      value.items.emplace_back();
      common::Status item = value_of(value.items.back(), depth + 1);
      if (!item.ok()) return item;
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        // Goes back to needing a value, so "[1,]" fails at the bracket.
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return common::Status();
      }
      return fail("',' or ']' expected");
    }
  }

  common::Status object(JsonValue& value, int depth) {
    value.kind = JsonValue::OBJECT;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return common::Status();
    }
    while (true) {
      // Also reached after a comma, so a comma before the closing brace fails for want of a name.
      skip_space();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a member name expected");
      std::string name;
      common::Status named = string(name);
      if (!named.ok()) return named;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("':' expected");
      ++at_;
      common::Status member = value_of(value.members[name], depth + 1);
      if (!member.ok()) return member;
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return common::Status();
      }
      return fail("',' or '}' expected");
    }
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::find(const std::string& name) const {
  if (kind != OBJECT) return nullptr;
  auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

common::Status parse_json(const std::string& text, JsonValue& value) {
  // Clears what an earlier parse left, as array and object only add to the containers.
  value = JsonValue();
  return Parser(text).parse(value);
}

}  // namespace tpcc
