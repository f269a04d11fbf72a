/*
 * Turns a command line into a ServerOptions by running getopt_long over a table of long options
 * built for the given program. Each recognised option is stored as it is met, and the first bad
 * one ends the parse with a one-line status. Rules that involve two options are checked after the
 * loop, once the whole line has been read.
 */
#include "refserver/app/server_options.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace refserver {
namespace {

// Leaves `port` untouched on failure. For "80x" strtol stops at 'x', so `*end` is not the
// terminator and the text is refused; an empty text is caught by `end == text`.
bool parse_port(const char* text, int& port) {
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

std::string version_line() { return std::string("refserver ") + REFSERVER_VERSION + "\n"; }

// On failure `options` keeps what was stored before the bad argument. getopt's state is global, so
// calls must not overlap.
common::Status parse_server_options(int argc, char** argv, ServerOptions& options,
                                    const ServerProgram& program) {
  using common::Status;
  const std::string hint = std::string(" (see ") + program.name + " --help)";
  opterr = 0;  // the caller prints the one error line
  optind = 0;  // 0 also resets getopt's state within an argument, for repeated calls
  constexpr int HELP_OPTION = 256;  // beyond every short option
  constexpr int POSTGRES_OPTION = 257;
  constexpr int VERSION_OPTION = 258;
  constexpr int FRESH_DATABASE_OPTION = 259;
  std::vector<option> long_options = {{"socket", required_argument, nullptr, 's'},
                                      {"host", required_argument, nullptr, 'h'},
                                      {"port", required_argument, nullptr, 'p'},
                                      {"help", no_argument, nullptr, HELP_OPTION},
                                      {"version", no_argument, nullptr, VERSION_OPTION}};
  if (program.serves_postgres) {
    long_options.push_back({"postgres", required_argument, nullptr, POSTGRES_OPTION});
    long_options.push_back({"fresh-database", no_argument, nullptr, FRESH_DATABASE_OPTION});
  }
  // getopt_long finds the end of the table by this all-zero entry, so it has to come after the
  // optional ones.
  long_options.push_back({nullptr, 0, nullptr, 0});
  // The option getopt_long stopped at: "--name" for a long one, "-x" for a short one.
  auto option_word = [&]() {
    // For an unknown long option optopt holds no usable letter, so the name is taken from argv,
    // cut at '=': "--database=a.db" gives "--database".
    std::string word = optind > 0 ? argv[optind - 1] : "";
    if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
    return std::string("-") + static_cast<char>(optopt);
  };
  int option;
  // The leading ':' makes a missing value return ':' instead of '?', which keeps the two messages
  // apart.
  while ((option = getopt_long(argc, argv, ":s:h:p:d:", long_options.data(), nullptr)) != -1) {
    switch (option) {
      case HELP_OPTION:
        options.show_help = true;
        return Status();
      case VERSION_OPTION:
        options.show_version = true;
        return Status();
      case 's':
        options.socket_path = optarg;
        break;
      case 'h':
        options.host = optarg;
        break;
      case 'p':
        if (!parse_port(optarg, options.port)) {
          return Status::bad_input(std::string("invalid port '") + optarg +
                                   "' (expected 0 to 65535)");
        }
        break;
      case 'd':
        options.database_path = optarg;
        break;
      case POSTGRES_OPTION:
        options.postgres = true;
        options.postgres_conninfo = optarg;
        break;
      case FRESH_DATABASE_OPTION:
        options.fresh_database = true;
        break;
      case ':':
        return Status::bad_input("option '" + option_word() + "' needs a value" + hint);
      default:
        return Status::bad_input("unknown option '" + option_word() + "'" + hint);
    }
  }
  // getopt_long moves operands behind the options, so optind now indexes the first operand,
  // wherever it stood.
  if (optind < argc) {
    return Status::bad_input(std::string("unexpected operand '") + argv[optind] + "'" + hint);
  }
  if (options.postgres && !options.database_path.empty()) {
    return Status::bad_input("-d and --postgres exclude each other" + hint);
  }
  if (options.fresh_database && !options.postgres) {
    return Status::bad_input("--fresh-database needs --postgres" + hint);
  }
  return Status();
}

}  // namespace refserver
