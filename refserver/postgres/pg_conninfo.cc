#include "refserver/postgres/pg_conninfo.h"

#include <libpq-fe.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "refserver/postgres/libpq_on_demand.h"
#include "refserver/postgres/pg_result_reply.h"

namespace refserver {
namespace {

// The port that stops a connection libpq has started before it resolves or reaches anything:
// libpq refuses port 0 when it picks the first address, after it has checked every other option.
constexpr const char* STOP_PORT = "0";
constexpr std::string_view STOP_PORT_REFUSAL = "invalid port number: \"0\"";

// Reads an integer as libpq's parse_int_param does: strtol's syntax, white space after it.
bool parse_int(std::string_view text, long& value) {
  const std::string copy(text);
  errno = 0;
  char* end = nullptr;
  value = std::strtol(copy.c_str(), &end, 10);
  if (end == copy.c_str() || errno != 0 || value < INT_MIN || value > INT_MAX) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r' || *end == '\f' ||
         *end == '\v') {
    ++end;
  }
  return *end == '\0';
}

std::string invalid_integer(std::string_view value, std::string_view option) {
  return "invalid integer value \"" + std::string(value) + "\" for connection option \"" +
         std::string(option) + "\"";
}

// Checks each port of a comma-separated list as libpq does when it connects; an empty entry
// stands for the default port. Returns the list with every entry replaced by STOP_PORT.
common::Status check_ports(std::string_view ports, std::string& stop_ports) {
  stop_ports.clear();
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(ports.find(',', start), ports.size());
    const std::string_view port = ports.substr(start, comma - start);
    long number = 0;
    if (!port.empty()) {
      if (!parse_int(port, number)) return common::Status::failure(invalid_integer(port, "port"));
      if (number < 1 || number > 65535) {
        return common::Status::failure("invalid port number: \"" + std::string(port) + "\"");
      }
    }
    stop_ports += start == 0 ? STOP_PORT : std::string(",") + STOP_PORT;
    if (comma == ports.size()) return common::Status();
    start = comma + 1;
  }
}

// True when every line of `message` is libpq's refusal of STOP_PORT: the options passed.
bool only_stop_port_refused(std::string_view message) {
  bool refused = false;
  for (std::size_t start = 0; start < message.size();) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    const std::string_view line = message.substr(start, end - start);
    if (!line.empty()) {
      if (line != STOP_PORT_REFUSAL) return false;
      refused = true;
    }
    start = end + 1;
  }
  return refused;
}

struct ConninfoFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
struct ConnFinish {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};

}  // namespace

common::Status check_pg_conninfo(const std::string& conninfo) {
  const common::Status loaded = load_libpq();
  if (!loaded.ok()) return loaded;
  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, ConninfoFree> parsed(
      PQconninfoParse(conninfo.c_str(), &message));
  if (!parsed) {
    const std::string error = message != nullptr ? one_line(message) : "out of memory";
    PQfreemem(message);
    return common::Status::failure(error);
  }
  // Every option as given, but the ports, which are checked here and replaced by STOP_PORT:
  // libpq then checks the rest as it does when it connects, and stops before any network.
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  std::string stop_ports = STOP_PORT;
  for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    if (std::string_view(option->keyword) == "port") {
      common::Status ports = check_ports(option->val, stop_ports);
      if (!ports.ok()) return ports;
      continue;
    }
    keywords.push_back(option->keyword);
    values.push_back(option->val);
  }
  keywords.push_back("port");
  values.push_back(stop_ports.c_str());
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  std::unique_ptr<PGconn, ConnFinish> conn(PQconnectStartParams(keywords.data(), values.data(), 0));
  if (!conn) return common::Status::failure("out of memory");
  if (PQstatus(conn.get()) == CONNECTION_BAD &&
      !only_stop_port_refused(PQerrorMessage(conn.get()))) {
    return common::Status::failure(one_line(PQerrorMessage(conn.get())));
  }
  // connect_timeout as libpq found it: in the string or in the environment.
  std::unique_ptr<PQconninfoOption, ConninfoFree> used(PQconninfo(conn.get()));
  for (const PQconninfoOption* option = used.get(); option && option->keyword != nullptr;
       ++option) {
    if (std::string_view(option->keyword) != "connect_timeout" || option->val == nullptr) continue;
    std::optional<std::chrono::seconds> limit;
    common::Status timeout = parse_connect_timeout(option->val, limit);
    if (!timeout.ok()) return timeout;
  }
  return common::Status();
}

common::Status parse_connect_timeout(std::string_view value,
                                     std::optional<std::chrono::seconds>& limit) {
  if (value.empty()) {
    limit = DEFAULT_CONNECT_TIMEOUT;
    return common::Status();
  }
  long seconds = 0;
  if (!parse_int(value, seconds)) {
    return common::Status::failure(invalid_integer(value, "connect_timeout"));
  }
  if (seconds <= 0) {
    limit.reset();
  } else {
    limit = std::chrono::seconds(seconds);
  }
  return common::Status();
}

}  // namespace refserver
