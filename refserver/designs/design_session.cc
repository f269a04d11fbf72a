/*
 * Hands a client's statement to the shared engine and, when no reply comes back, keeps its text,
 * so that resume() can execute the same statement again from the start once the time given by
 * wait_deadline() has come.
 */
#include "refserver/designs/design_session.h"

namespace designs {

std::optional<std::string> DesignSession::start(std::string_view sql) {
  std::optional<std::string> reply = engine_->execute(id_, sql);
  if (!reply) {
    waiting_ = std::string(sql);
    next_try_ = std::chrono::steady_clock::now() + RETRY_INTERVAL;
  }
  return reply;
}

std::optional<std::chrono::steady_clock::time_point> DesignSession::wait_deadline() const {
  if (!waiting_) return std::nullopt;
  return next_try_;
}

std::optional<std::string> DesignSession::resume() {
  if (!waiting_) return std::nullopt;
  std::optional<std::string> reply = engine_->execute(id_, *waiting_);
  if (reply) {
    waiting_.reset();
  } else {
    next_try_ = std::chrono::steady_clock::now() + RETRY_INTERVAL;
  }
  return reply;
}

}  // namespace designs
