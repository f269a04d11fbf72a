#pragma once
// Test-only: an engine session with a planted durability fault. It answers a commit OK at once
// and runs it COMMIT_DELAY later, so a kill in between loses a commit the client was told had
// happened. Until then the session takes no statement (the server's loop waits for the deadline).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "refserver/loop/engine_session.h"
#include "refserver/sqlite/sqlite_session.h"

namespace crash_testing {

// How long an acknowledged commit waits before it runs.
constexpr std::chrono::milliseconds COMMIT_DELAY{2};

class EarlyAckSession final : public refserver::EngineSession {
 public:
  explicit EarlyAckSession(std::unique_ptr<refserver::SqliteSession> session)
      : session_(std::move(session)) {}

  // Not ready while an acknowledged commit waits to run.
  bool ready() const override { return !commit_pending_; }
  std::optional<std::string> start(std::string_view sql) override;
  std::optional<std::chrono::steady_clock::time_point> wait_deadline() const override;
  // Runs the waiting commit once its time has come; there is no reply to give.
  std::optional<std::string> resume() override;

 private:
  std::unique_ptr<refserver::SqliteSession> session_;
  bool commit_pending_ = false;
  std::chrono::steady_clock::time_point commit_due_;
};

}  // namespace crash_testing
