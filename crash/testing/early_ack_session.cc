/*
 * Puts off a commit that would end an open transaction: start answers OK itself and notes when the
 * commit is due, wait_deadline reports that time, and resume runs the commit once it has passed.
 */
#include "crash/testing/early_ack_session.h"

#include "refserver/loop/reply_format.h"
#include "refserver/loop/transaction_end.h"

namespace crash_testing {

std::optional<std::string> EarlyAckSession::start(std::string_view sql) {
  // Outside a transaction a commit goes straight on, so the engine gives its own reply.
  if (refserver::transaction_end_of(sql) == refserver::TransactionEnd::COMMIT &&
      session_->in_transaction()) {
    commit_pending_ = true;
    commit_due_ = std::chrono::steady_clock::now() + COMMIT_DELAY;
    return std::string(refserver::OK_REPLY);
  }
  return session_->execute(sql);
}

std::optional<std::chrono::steady_clock::time_point> EarlyAckSession::wait_deadline() const {
  if (!commit_pending_) return std::nullopt;
  return commit_due_;
}

std::optional<std::string> EarlyAckSession::resume() {
  if (commit_pending_ && std::chrono::steady_clock::now() >= commit_due_) {
    commit_pending_ = false;
    session_->execute("commit");
  }
  return std::nullopt;
}

}  // namespace crash_testing
