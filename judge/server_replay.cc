#include "judge/server_replay.h"

#include <unistd.h>

#include <utility>

#include "conctest/server_link.h"
#include "judge/reply_compare.h"

namespace judge {

bool exchange_statement(int fd, const std::string& sql, int64_t limit_ms, conctest::StopFlag stop,
                        std::string& reply) {
  std::string why;
  if (conctest::send_statement(fd, sql, limit_ms, why) != conctest::Sent::ALL) {
    reply = why;
    return false;
  }
  conctest::ReceivedReply received = conctest::await_reply(fd, limit_ms, stop);
  switch (received.kind) {
    case conctest::ReceivedReply::REPLY:
      reply = std::move(received.text);
      return true;
    case conctest::ReceivedReply::NOTHING_YET:
      reply = "no reply within " + std::to_string(limit_ms) + " ms";
      return false;
    case conctest::ReceivedReply::CLOSED:
      reply = "connection closed by the server";
      return false;
    case conctest::ReceivedReply::FAILED:
      break;
  }
  reply = received.error;
  return false;
}

namespace {

// Runs a block over a connection of its own; fails when a connection cannot be opened or a
// statement is not answered, or is answered with an error of error_prefixes (none: any reply).
common::Status run_own_block(const conctest::ServerAddress& address,
                             const std::vector<std::string>& sqls, const char* what,
                             int64_t limit_ms, conctest::StopFlag stop,
                             const std::vector<std::string>& error_prefixes = {}) {
  int fd = -1;
  std::string error;
  if (conctest::open_server_link(address, 0, limit_ms, stop, fd, error) !=
      conctest::LinkOpen::OPEN) {
    return common::Status::failure(error);
  }
  for (const std::string& sql : sqls) {
    std::string reply;
    if (!exchange_statement(fd, sql, limit_ms, stop, reply)) {
      close(fd);
      return common::Status::failure(std::string("the ") + what + " statement '" + sql +
                                     "' got no reply: " + reply);
    }
    if (is_error_reply(reply, error_prefixes)) {
      close(fd);
      return common::Status::failure(std::string("the ") + what + " statement '" + sql +
                                     "' was refused: " + reply.substr(0, reply.find('\n')));
    }
  }
  close(fd);
  return common::Status();
}

}  // namespace

common::Status ServerReplay::reset() {
  finish();
  common::Status leased = servers_.lease(server_);
  if (!leased.ok()) return leased;
  common::Status setup = run_own_block(server_->address(), file_.setup_sqls, "setup",
                                       reply_limit_ms_, stop_, error_prefixes_);
  if (!setup.ok()) return setup;
  std::string error;
  links_.assign(file_.sessions.size(), -1);
  for (int& fd : links_) {
    if (conctest::open_server_link(server_->address(), 0, reply_limit_ms_, stop_, fd, error) !=
        conctest::LinkOpen::OPEN) {
      return common::Status::failure(error);
    }
  }
  return common::Status();
}

bool ServerReplay::send(size_t session, const std::string& sql, std::string& reply) {
  if (session >= links_.size() || links_[session] < 0) {
    reply = "no connection";
    return false;
  }
  if (exchange_statement(links_[session], sql, reply_limit_ms_, stop_, reply)) return true;
  close(links_[session]);
  links_[session] = -1;
  return false;
}

bool ServerReplay::send_final(const std::string& sql, std::string& reply) {
  if (!server_) {
    reply = "no connection";
    return false;
  }
  if (final_link_ < 0 &&
      conctest::open_server_link(server_->address(), 0, reply_limit_ms_, stop_, final_link_,
                                 reply) != conctest::LinkOpen::OPEN) {
    final_link_ = -1;
    return false;
  }
  if (exchange_statement(final_link_, sql, reply_limit_ms_, stop_, reply)) return true;
  close(final_link_);
  final_link_ = -1;
  return false;
}

void ServerReplay::finish() {
  if (!server_) return;
  for (int& fd : links_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (final_link_ >= 0) close(final_link_);
  final_link_ = -1;
  if (!file_.teardown_sqls.empty()) {
    // A teardown that fails is not reported: the replay is over either way.
    (void)run_own_block(server_->address(), file_.teardown_sqls, "teardown", reply_limit_ms_,
                        stop_);
  }
  server_.reset();
}

}  // namespace judge
