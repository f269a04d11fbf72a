#pragma once
// OptionReader: a command line read one option at a time in the form every program of the tree
// takes: "-x VALUE", "-xVALUE", "--long VALUE", "--long=VALUE", flags without a value, and operands
// anywhere among the options (after "--" only operands, where the program allows it).

#include <cstdint>
#include <optional>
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
  enum Kind { OPTION, OPERAND, END };  // END: every argument is read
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

  // Reads the next option or operand into option, or sets its kind to END after the last. Fails
  // ("unknown option 'ARG'", "option 'ARG' needs a value") when the next argument cannot be read;
  // a flag given a value ("--flag=x", "-fx") is an unknown option.
  Status next(ReadOption& option);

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

// Reads a port, 1 to 65535: fails with "bad port 'VALUE' (1 to 65535)".
Status read_port(const std::string& value, int& port);

// Reads a wait in milliseconds, 0 to max_ms: fails with "bad wait 'VALUE' (milliseconds, 0 to
// MAX_MS)".
Status read_wait_ms(const std::string& value, int64_t max_ms, int64_t& wait_ms);

// Which ways to reach a server a command line gave: -s, -h/-p, or --server (a command holding
// {socket}, the placeholder of a fresh socket path).
struct ServerChoice {
  bool socket = false;  // -s/--socket
  bool tcp = false;     // -h/--host or -p/--port
  bool server = false;  // --server

  // Notes the option with this long name, if it is one of the above.
  void note(const std::string& long_name);

  // Fails when more than one way was given ("-s, -h/-p and --server exclude one another"), when
  // the --server command lacks {socket} ("the --server command must hold {socket}") or when the
  // socket path is empty ("empty socket path"), checked in that order.
  Status check(const std::string& socket_path, const std::string& server_command) const;
};

}  // namespace common
