/*
 * Turns the command line into a ServerOptions and reports the first problem as one line of text.
 * The parser walks the arguments with getopt_long, storing values as it meets them, and leaves the
 * rules between options until the loop has ended, so that the order of the options does not
 * matter. On failure `options` may already hold the values read before the bad one.
 */
#include "refserver/server_options.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace refserver {
namespace {

// Accepts the text only if strtol consumes it whole: "80x" stops at 'x', "" leaves `end` at
// `text`, and a number too large for a long sets errno, which is why errno is cleared first.
// `port` is written only on success.
bool parse_port(const char* text, int& port) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

std::string version_line() { return std::string("refserver ") + REFSERVER_VERSION + "\n"; }

bool parse_server_options(int argc, char** argv, ServerOptions& options, std::string& error) {
  opterr = 0;  // the caller prints the one error line
  optind = 0;  // 0 also resets getopt's state within an argument, for repeated calls
  constexpr int HELP_OPTION = 256;  // beyond every short option
  constexpr int POSTGRES_OPTION = 257;
  constexpr int VERSION_OPTION = 258;
  constexpr int FRESH_DATABASE_OPTION = 259;
  static const option LONG_OPTIONS[] = {
      {"socket", required_argument, nullptr, 's'},
      {"host", required_argument, nullptr, 'h'},
      {"port", required_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, HELP_OPTION},
      {"version", no_argument, nullptr, VERSION_OPTION},
      {"postgres", required_argument, nullptr, POSTGRES_OPTION},
      {"fresh-database", no_argument, nullptr, FRESH_DATABASE_OPTION},
      {nullptr, 0, nullptr, 0}};
  // The option getopt_long stopped at: "--name" for a long one, "-x" for a short one.
  auto option_word = [&]() {
    // getopt_long has already stepped past a long option, so it is the previous argument. The
    // value is cut off: "--bogus=3" is reported as "--bogus".
    std::string word = optind > 0 ? argv[optind - 1] : "";
    if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
    return std::string("-") + static_cast<char>(optopt);
  };
  int option;
  // The leading ':' makes a missing value come back as ':' instead of '?', which gives it an error
  // of its own below.
  while ((option = getopt_long(argc, argv, ":s:h:p:d:", LONG_OPTIONS, nullptr)) != -1) {
    switch (option) {
      // Help and version return at once, so later arguments are not examined and the checks after
      // the loop do not apply.
      case HELP_OPTION:
        options.show_help = true;
        return true;
      case VERSION_OPTION:
        options.show_version = true;
        return true;
      case 's':
        options.socket_path = optarg;
        break;
      case 'h':
        options.host = optarg;
        break;
      case 'p':
        if (!parse_port(optarg, options.port)) {
          error = std::string("invalid port '") + optarg + "' (expected 0 to 65535)";
          return false;
        }
        break;
      case 'd':
        options.database_path = optarg;
        break;
      case POSTGRES_OPTION:
        // A separate flag records the choice, so an empty connection string still selects
        // PostgreSQL.
        options.postgres = true;
        options.postgres_conninfo = optarg;
        break;
      case FRESH_DATABASE_OPTION:
        options.fresh_database = true;
        break;
      case ':':
        error = "option '" + option_word() + "' needs a value" + HELP_HINT;
        return false;
      default:
        error = "unknown option '" + option_word() + "'" + HELP_HINT;
        return false;
    }
  }
  // With the options consumed, optind is the index of the first argument that is not one.
  if (optind < argc) {
    error = std::string("unexpected operand '") + argv[optind] + "'" + HELP_HINT;
    return false;
  }
  if (options.postgres && !options.database_path.empty()) {
    error = std::string("-d and --postgres exclude each other") + HELP_HINT;
    return false;
  }
  if (options.fresh_database && !options.postgres) {
    error = std::string("--fresh-database needs --postgres") + HELP_HINT;
    return false;
  }
  return true;
}

}  // namespace refserver
