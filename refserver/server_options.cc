#include "refserver/server_options.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace refserver {
namespace {

bool parse_port(const char* text, int& port) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

bool parse_server_options(int argc, char** argv, ServerOptions& options, std::string& error) {
  opterr = 0;  // the caller prints the one error line
  optind = 0;  // 0 also resets getopt's state within an argument, for repeated calls
  constexpr int HELP_OPTION = 256;  // beyond every short option
  constexpr int POSTGRES_OPTION = 257;
  static const option LONG_OPTIONS[] = {{"help", no_argument, nullptr, HELP_OPTION},
                                        {"postgres", required_argument, nullptr, POSTGRES_OPTION},
                                        {nullptr, 0, nullptr, 0}};
  int option;
  while ((option = getopt_long(argc, argv, ":s:h:p:d:", LONG_OPTIONS, nullptr)) != -1) {
    switch (option) {
      case HELP_OPTION:
        options.show_help = true;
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
        options.postgres = true;
        options.postgres_conninfo = optarg;
        break;
      case ':':
        if (optopt == POSTGRES_OPTION) {
          error = std::string("option --postgres needs an argument; ") + USAGE;
        } else {
          error =
              std::string("option -") + static_cast<char>(optopt) + " needs an argument; " + USAGE;
        }
        return false;
      default:
        // optopt is 0 for an unknown long option; the word itself is the one just passed.
        error = optopt != 0 ? std::string("unknown option -") + static_cast<char>(optopt)
                            : std::string("unknown option ") + argv[optind - 1];
        error += std::string("; ") + USAGE;
        return false;
    }
  }
  if (optind < argc) {
    error = std::string("unexpected operand '") + argv[optind] + "'; " + USAGE;
    return false;
  }
  if (options.postgres && !options.database_path.empty()) {
    error = std::string("-d and --postgres exclude each other; ") + USAGE;
    return false;
  }
  return true;
}

}  // namespace refserver
