#include "judge/server_replay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "conctest/monotonic_clock.h"
#include "conctest/server_link.h"

bool exchange_statement(int fd, const std::string& sql, int64_t limit_ms, std::string& reply) {
  std::string why;
  if (!send_statement(fd, sql, limit_ms, why)) {
    reply = why;
    return false;
  }
  int64_t deadline = now_ms() + limit_ms;
  for (;;) {
    int timeout = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
    pollfd ready{fd, POLLIN, 0};
    int n = poll(&ready, 1, timeout);
    if (n == 0) {
      reply = "no reply within " + std::to_string(limit_ms) + " ms";
      return false;
    }
    if (n < 0) continue;  // EINTR
    ReceivedReply received = receive_reply(fd);
    switch (received.kind) {
      case ReceivedReply::NOTHING_YET:
        continue;
      case ReceivedReply::REPLY:
        reply = std::move(received.text);
        return true;
      case ReceivedReply::CLOSED:
        reply = "connection closed by the server";
        return false;
      case ReceivedReply::FAILED:
        reply = received.error;
        return false;
    }
  }
}

namespace {

// Runs a block over a connection of its own; false with error when a connection cannot be
// opened or a statement is not answered.
bool run_own_block(const ServerAddress& address, const std::vector<std::string>& sqls,
                   const char* what, int64_t limit_ms, std::string& error) {
  int fd = open_server_link(address, 0, error);
  if (fd < 0) return false;
  for (const std::string& sql : sqls) {
    std::string reply;
    if (!exchange_statement(fd, sql, limit_ms, reply)) {
      error = std::string("the ") + what + " statement '" + sql + "' got no reply: " + reply;
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

bool ServerReplay::reset(std::string& error) {
  finish();
  server_ = servers_.lease(error);
  if (!server_) return false;
  if (!run_own_block(server_->address(), file_.setup_sqls, "setup", reply_limit_ms_, error)) {
    return false;
  }
  links_.assign(file_.sessions.size(), -1);
  for (int& fd : links_) {
    fd = open_server_link(server_->address(), 0, error);
    if (fd < 0) return false;
  }
  return true;
}

bool ServerReplay::send(size_t session, const std::string& sql, std::string& reply) {
  if (session >= links_.size() || links_[session] < 0) {
    reply = "no connection";
    return false;
  }
  if (exchange_statement(links_[session], sql, reply_limit_ms_, reply)) return true;
  close(links_[session]);
  links_[session] = -1;
  return false;
}

void ServerReplay::finish() {
  if (!server_) return;
  for (int& fd : links_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (!file_.teardown_sqls.empty()) {
    std::string ignored;
    run_own_block(server_->address(), file_.teardown_sqls, "teardown", reply_limit_ms_, ignored);
  }
  server_.reset();
}
