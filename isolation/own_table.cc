#include "isolation/own_table.h"

#include <unistd.h>

#include <memory>

#include "judge/server_replay.h"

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
  int fd = -1;
  std::string error;
  if (conctest::open_server_link(server->address(), limit_ms, limit_ms, nullptr, fd, error) !=
      conctest::LinkOpen::OPEN) {
    return common::Status();
  }
  std::string reply;
  common::Status status;
  if (!judge::exchange_statement(fd, "create table " + table + " (id int primary key, value int)",
                                 limit_ms, nullptr, reply)) {
    // no reply: the run meets the same server
  } else if (is_error(reply, error_prefixes)) {
    status =
        common::Status::failure("the table " + table + " exists already (the server answered '" +
                                one_line(reply) + "'); " + program +
                                " drops and makes it in every run: give --reuse-tables to "
                                "let it");
  } else if (!judge::exchange_statement(fd, "drop table " + table, limit_ms, nullptr, reply) ||
             is_error(reply, error_prefixes)) {
    status = common::Status::failure("cannot drop the table " + table +
                                     " made to try it: " + one_line(reply));
  }
  close(fd);
  return status;
}

}  // namespace isolation
