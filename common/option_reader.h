#pragma once
// OptionReader: a command line read one option at a time in the form every program of the tree
// takes: "-x VALUE", "-xVALUE", "--long VALUE", "--long=VALUE", flags without a value, and operands
// anywhere among the options (after "--" only operands, where the program allows it).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One option a program takes.
struct OptionSpec {
  char short_name;        // 0: no short form
  const char* long_name;  // the name the option is known by, also for its short form
  bool takes_value;
};

// What OptionReader::next read.
struct ReadOption {
  enum Kind { OPTION, OPERAND };
  Kind kind = OPTION;
  std::string name;   // OPTION: its long name
  std::string value;  // OPTION with a value: the value; OPERAND: the argument
  std::string arg;    // the argument as given (an option's, not its value's), for messages
};

class OptionReader {
 public:
  // args and specs must outlive the reader. With double_dash, "--" ends the options and every
  // later argument is an operand; without it "--" is an operand itself.
  OptionReader(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
               bool double_dash)
      : args_(args), specs_(specs), double_dash_(double_dash) {}

  // Reads the next option or operand into option. False at the end, or with error set ("unknown
  // option 'ARG'", "option 'ARG' needs a value") when the next argument cannot be read; a flag
  // given a value ("--flag=x", "-fx") is an unknown option.
  bool next(ReadOption& option, std::string& error);

 private:
  const OptionSpec* find(bool is_long, const std::string& name) const;

  const std::vector<std::string>& args_;
  std::span<const OptionSpec> specs_;
  bool double_dash_;
  size_t at_ = 0;
  bool operands_only_ = false;
};

// The plain decimal number that text spells (digits only, no sign), if it lies within
// [low, high].
std::optional<uint64_t> parse_decimal(const std::string& text, uint64_t low, uint64_t high);
