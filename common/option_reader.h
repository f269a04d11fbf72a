#pragma once
// OptionReader: a command line read one option at a time in the form every program of the tree
// takes: "-x VALUE", "-xVALUE", "--long VALUE", "--long=VALUE", flags without a value, and operands
// anywhere among the options (after "--" only operands, where the program allows it).

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/status.h"

namespace common {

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

  // Reads the next option or operand into option. False after the last argument, and at one that
  // cannot be read: status() then fails ("unknown option 'ARG'", "option 'ARG' needs a value"); a
  // flag given a value ("--flag=x", "-fx") is an unknown option.
  bool next(ReadOption& option);

  // Success, or why next stopped early.
  const Status& status() const { return status_; }

  // True once next has read the option with this long name (in either form).
  bool given(const std::string& long_name) const { return given_.count(long_name) > 0; }

 private:
  const OptionSpec* find(bool is_long, const std::string& name) const;

  const std::vector<std::string>& args_;
  std::span<const OptionSpec> specs_;
  bool double_dash_;
  size_t at_ = 0;
  bool operands_only_ = false;
  Status status_;
  std::set<std::string> given_;
};

// The plain decimal number that text spells (digits only, no sign), if it lies within
// [low, high].
std::optional<uint64_t> parse_decimal(const std::string& text, uint64_t low, uint64_t high);

// What a command line asks of a program: to run, or only to print its --help or its --version.
enum class CommandLineRequest { RUN, HELP, VERSION };

// Reads the whole command line of a program that takes options only, handing every option but
// --help and --version to store. Stops at --help or --version (request HELP or VERSION, the rest
// unread); fails at an operand ("unexpected argument 'ARG'; PROGRAM takes options only"), at an
// option the reader cannot read (its status) and at the first failure of store. reader.given()
// then tells the options read.
Status read_options_only(OptionReader& reader, const char* program,
                         const std::function<Status(const ReadOption& option)>& store,
                         CommandLineRequest& request);

// Reads the value of the number option --name into target: fails with "bad --NAME 'VALUE' (LOW to
// HIGH)" when it is not a plain decimal number within [low, high], leaving target alone.
template <typename T>
Status read_number(const std::string& name, const std::string& value, uint64_t low, uint64_t high,
                   T& target) {
  std::optional<uint64_t> number = parse_decimal(value, low, high);
  if (!number) {
    return Status::failure("bad --" + name + " '" + value + "' (" + std::to_string(low) + " to " +
                           std::to_string(high) + ")");
  }
  target = static_cast<T>(*number);
  return Status();
}

// Reads a port, 1 to 65535: fails with "bad port 'VALUE' (1 to 65535)".
Status read_port(const std::string& value, int& port);

// Reads a wait in milliseconds, 0 to max_ms: fails with "bad wait 'VALUE' (milliseconds, 0 to
// MAX_MS)".
Status read_wait_ms(const std::string& value, int64_t max_ms, int64_t& wait_ms);

// The check of one value of the options that choose a server: fails with "empty socket path" for
// an empty socket (-s) and with "the --server command must hold {socket}" for a server command
// without {socket}, the placeholder of a fresh socket path; other options pass.
Status check_server_value(const std::string& long_name, const std::string& value);

// The server choice of a command line read by reader: fails when more than one of -s, -h/-p and
// --server was given ("-s, -h/-p and --server exclude one another"), else as check_server_value
// does for the --server command and then the socket path given.
Status check_server_choice(const OptionReader& reader, const std::string& socket_path,
                           const std::string& server_command);

}  // namespace common
