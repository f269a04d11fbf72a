#include "common/option_reader.h"

const OptionSpec* OptionReader::find(bool is_long, const std::string& name) const {
  for (const OptionSpec& spec : specs_) {
    if (is_long ? name == spec.long_name : spec.short_name != 0 && name[0] == spec.short_name) {
      return &spec;
    }
  }
  return nullptr;
}

bool OptionReader::next(ReadOption& option, std::string& error) {
  while (at_ < args_.size()) {
    const std::string& arg = args_[at_++];
    option = ReadOption{};
    option.arg = arg;
    if (arg == "--" && double_dash_ && !operands_only_) {
      operands_only_ = true;
      continue;
    }
    if (operands_only_ || arg.size() < 2 || arg[0] != '-' || arg == "--") {
      option.kind = ReadOption::OPERAND;
      option.value = arg;
      return true;
    }
    bool is_long = arg[1] == '-';
    std::string name;
    std::optional<std::string> attached;  // a value given in the same argument
    if (is_long) {
      name = arg.substr(2);
      size_t equals = name.find('=');
      if (equals != std::string::npos) {
        attached = name.substr(equals + 1);
        name.resize(equals);
      }
    } else {
      name = arg.substr(1, 1);
      if (arg.size() > 2) attached = arg.substr(2);
    }
    const OptionSpec* spec = find(is_long, name);
    if (spec == nullptr || (!spec->takes_value && attached)) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    option.name = spec->long_name;
    if (!spec->takes_value) return true;
    if (attached) {
      option.value = *attached;
    } else if (at_ < args_.size()) {
      option.value = args_[at_++];
    } else {
      error = "option '" + arg + "' needs a value";
      return false;
    }
    return true;
  }
  return false;
}

std::optional<uint64_t> parse_decimal(const std::string& text, uint64_t low, uint64_t high) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}
