/*
 * Turns the text of a query's reply into rows of string fields, in one of two forms, and judges
 * replies by their first bytes. Both readers clear the caller's rows, split the reply into lines
 * with common::lines_of and then cut each line into fields. Neither changes itself while reading,
 * so one reader can serve several threads, each with its own rows vector. Error replies have to be
 * sorted out with ReplyRules::is_error beforehand, since the readers would take their text for
 * data.
 */
#include "tpcc/reply_reader.h"

#include "common/text_lines.h"

namespace tpcc {

namespace {

// Gives -1 for a character that is no hex digit, which split_escaped uses to tell a real \xNN from
// a plain x.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits one line of refserver's format into its unescaped fields.
Row split_escaped(std::string_view line) {
  // Starting with one field means an empty line gives one empty field, and "||" gives three.
  Row fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '|') {
      fields.emplace_back();
      continue;
    }
    // A backslash that ends the line has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 == line.size()) {
      fields.back() += c;
      continue;
    }
    char next = line[++i];
    switch (next) {
      case 'n':
        fields.back() += '\n';
        break;
      case 'r':
        fields.back() += '\r';
        break;
      case 't':
        fields.back() += '\t';
        break;
      case '0':
        fields.back() += '\0';
        break;
      case 'x':
        // Here i stands on the x, so both digits must lie within the line: \x1b gives 1 * 16 + 11
        // = 27. Without two digits only the x is kept, and what follows is read as ordinary text.
        if (i + 2 < line.size() && hex_value(line[i + 1]) >= 0 && hex_value(line[i + 2]) >= 0) {
          fields.back() += static_cast<char>(hex_value(line[i + 1]) * 16 + hex_value(line[i + 2]));
          i += 2;
        } else {
          fields.back() += next;
        }
        break;
      default:
        fields.back() += next;
        break;  // "\\" and "\|"
    }
  }
  return fields;
}

class RefserverReader : public ReplyReader {
 public:
  common::Status read_rows(std::string_view reply, std::vector<Row>& rows) const override {
    rows.clear();
    std::vector<std::string_view> lines = common::lines_of(reply);
    if (lines.empty()) {
      return common::Status::failure("an empty reply where a result was expected");
    }
    // Starts at 1 to pass over the header, so a reply of a header alone succeeds with no rows.
    for (size_t i = 1; i < lines.size(); ++i) {
      // Tested on the raw line, before unescaping; substr shortens itself for lines under 12
      // characters. On this failure rows still holds the rows before the marker.
      if (lines[i].substr(0, 12) == "(result cut:") {
        return common::Status::failure("the result was cut: " + std::string(lines[i]));
      }
      rows.push_back(split_escaped(lines[i]));
    }
    return common::Status();
  }
};

class PlainReader : public ReplyReader {
 public:
  explicit PlainReader(std::string separator) : separator_(std::move(separator)) {}

  common::Status read_rows(std::string_view reply, std::vector<Row>& rows) const override {
    rows.clear();
    std::vector<std::string_view> lines = common::lines_of(reply);
    if (lines.size() == 1 && lines[0] == "OK") return common::Status();
    for (std::string_view line : lines) {
      if (line.empty()) continue;
      Row fields;
      size_t start = 0;
      while (true) {
        // An empty separator would be found at start itself and the loop would never move on,
        // hence the rule that it is not empty.
        size_t end = line.find(separator_, start);
        if (end == std::string_view::npos) {
          fields.emplace_back(line.substr(start));
          break;
        }
        fields.emplace_back(line.substr(start, end - start));
        start = end + separator_.size();
      }
      rows.push_back(std::move(fields));
    }
    return common::Status();
  }

 private:
  std::string separator_;
};

}  // namespace

std::unique_ptr<ReplyReader> make_refserver_reader() { return std::make_unique<RefserverReader>(); }

std::unique_ptr<ReplyReader> make_plain_reader(const std::string& separator) {
  return std::make_unique<PlainReader>(separator);
}

bool ReplyRules::is_error(std::string_view reply) const {
  for (const std::string& prefix : error_prefixes) {
    // A reply shorter than the prefix compares unequal, while an empty prefix would match every
    // reply.
    if (reply.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::string first_words(std::string_view reply) {
  size_t end = reply.find('\n');
  std::string_view line = reply.substr(0, end);
  std::string words;
  int count = 0;
  size_t i = 0;
  while (i < line.size() && count < 8) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Only spaces were left, so there is no further word to add.
    if (i == start) break;
    if (!words.empty()) words += ' ';
    words.append(line.substr(start, i - start));
    ++count;
  }
  return words;
}

}  // namespace tpcc
