#include "isolation/own_table.h"

#include <memory>

#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "judge/server_source.h"

namespace isolation {

namespace {

bool is_error(const std::string& reply, const std::vector<std::string>& error_prefixes) {
  for (const std::string& prefix : error_prefixes) {
    if (reply.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The reply on one line, cut to a length that fits in a message.
std::string one_line(std::string reply) {
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  for (char& c : reply) {
    if (c == '\n' || c == '\0') c = ' ';
  }
  return reply.size() > 120 ? reply.substr(0, 117) + "..." : reply;
}

}  // namespace

common::Status check_own_table(const judge::ServerSource& servers, const std::string& table,
                               int64_t limit_ms, const std::vector<std::string>& error_prefixes,
                               const std::string& program) {
  // A server that cannot be started or reached, or gives no reply, is left to the run itself,
  // which reports it as it reports any such server.
  std::unique_ptr<judge::LeasedServer> server;
  if (!servers.lease(server).ok()) return common::Status();
  dbclient::PollTransport& transport = dbclient::PollTransport::instance();
  dbclient::ConnectOptions options;
  options.timeout_ms = limit_ms;
  common::Result<int> connection = transport.open(server->address(), options);
  if (!connection.ok()) return common::Status();
  common::Status status;
  dbclient::Exchange made =
      dbclient::exchange(transport, *connection,
                         "create table " + table + " (id int primary key, value int)", limit_ms);
  if (!made.status.ok()) {
    // no reply: the run meets the same server
  } else if (is_error(made.reply.text, error_prefixes)) {
    status =
        common::Status::failure("the table " + table + " exists already (the server answered '" +
                                one_line(made.reply.text) + "'); " + program +
                                " drops and makes it in every run: give --reuse-tables to "
                                "let it");
  } else {
    dbclient::Exchange dropped =
        dbclient::exchange(transport, *connection, "drop table " + table, limit_ms);
    if (!dropped.status.ok() || is_error(dropped.reply.text, error_prefixes)) {
      status = common::Status::failure(
          "cannot drop the table " + table + " made to try it: " +
          one_line(dropped.status.ok() ? dropped.reply.text : dropped.status.message()));
    }
  }
  transport.close(*connection);
  return status;
}

}  // namespace isolation
