/*
 * Turns an argument list into options and operands, and checks the values that programs share,
 * such as ports, waits and the choice of server. Callers loop on next until it returns false, then
 * ask status whether that was the end or an error. read_options_only wraps that loop and passes
 * options to a store callback. check_server_choice relies on the names next has recorded, so it
 * belongs after the reading.
 */
#include "common/option_reader.h"

namespace common {

// Long names must match whole; abbreviations are not accepted. The test for 0 keeps a spec without
// a short form from matching.
const OptionSpec* OptionReader::find(bool is_long, const std::string& name) const {
  for (const OptionSpec& spec : specs_) {
    if (is_long ? name == spec.long_name : spec.short_name != 0 && name[0] == spec.short_name) {
      return &spec;
    }
  }
  return nullptr;
}

bool OptionReader::next(ReadOption& option) {
  while (at_ < args_.size()) {
    const std::string& arg = args_[at_++];
    option = ReadOption{};
    option.arg = arg;
    if (arg == "--" && double_dash_ && !operands_only_) {
      operands_only_ = true;
      continue;
    }
    // A lone "-" is an operand, and so is everything after an accepted "--", even text that starts
    // with a dash.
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
      // Splits at the first '=' only: "--a=b=c" gives the name "a" and the value "b=c". "--a="
      // attaches an empty value, which differs from having none.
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
      status_ = Status::failure("unknown option '" + arg + "'");
      return false;
    }
    option.name = spec->long_name;
    // Recorded before the value is read, so given() is true even for an option whose value turns
    // out to be missing.
    given_.insert(option.name);
    if (!spec->takes_value) return true;
    if (attached) {
      option.value = *attached;
    } else if (at_ < args_.size()) {
      // The next argument is taken whatever it looks like, so a value may begin with a dash or be
      // "--".
      option.value = args_[at_++];
    } else {
      status_ = Status::failure("option '" + arg + "' needs a value");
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
    // Tests before multiplying, so value never wraps. UINT64_MAX ends in 5: with
    // 1844674407370955161 read so far, a final 5 passes, but a 6 lowers the bound to
    // 1844674407370955160 and is rejected.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

Status read_port(const std::string& value, int& port) {
  std::optional<uint64_t> number = parse_decimal(value, 1, 65535);
  if (!number) return Status::failure("bad port '" + value + "' (1 to 65535)");
  port = static_cast<int>(*number);
  return Status();
}

Status read_wait_ms(const std::string& value, int64_t max_ms, int64_t& wait_ms) {
  // max_ms must not be negative, as the cast would turn it into a huge upper bound.
  std::optional<uint64_t> ms = parse_decimal(value, 0, static_cast<uint64_t>(max_ms));
  if (!ms) {
    return Status::failure("bad wait '" + value + "' (milliseconds, 0 to " +
                           std::to_string(max_ms) + ")");
  }
  wait_ms = static_cast<int64_t>(*ms);
  return Status();
}

Status read_options_only(OptionReader& reader, const char* program,
                         const std::function<Status(const ReadOption& option)>& store,
                         CommandLineRequest& request) {
  request = CommandLineRequest::RUN;
  ReadOption read;
  while (reader.next(read)) {
    if (read.kind == ReadOption::OPERAND) {
      return Status::failure("unexpected argument '" + read.value + "'; " + program +
                             " takes options only");
    }
    // Options before --help or --version have already been stored by now; those after it are never
    // checked.
    if (read.name == "help") {
      request = CommandLineRequest::HELP;
      return Status();
    }
    if (read.name == "version") {
      request = CommandLineRequest::VERSION;
      return Status();
    }
    Status stored = store(read);
    if (!stored.ok()) return stored;
  }
  return reader.status();
}

Status check_server_value(const std::string& long_name, const std::string& value) {
  if (long_name == "socket" && value.empty()) return Status::failure("empty socket path");
  if (long_name == "server" && value.find("{socket}") == std::string::npos) {
    return Status::failure("the --server command must hold {socket}");
  }
  return Status();
}

Status check_server_choice(const OptionReader& reader, const std::string& socket_path,
                           const std::string& server_command) {
  bool socket = reader.given("socket"), server = reader.given("server");
  bool tcp = reader.given("host") || reader.given("port");
  // Host and port count as one choice, so giving both adds 1, not 2. Giving none of the options
  // also passes.
  if (int(socket) + int(tcp) + int(server) > 1) {
    return Status::failure("-s, -h/-p and --server exclude one another");
  }
  Status checked;
  if (server) checked = check_server_value("server", server_command);
  // Checked only when the option was given, so an empty default path is no error.
  if (checked.ok() && socket) checked = check_server_value("socket", socket_path);
  return checked;
}

}  // namespace common
