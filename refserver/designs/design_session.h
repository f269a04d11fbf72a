#pragma once
// Test-only: one client's session of a design server, on the engine all its clients share. A
// statement that waits for a lock is tried again every millisecond until it gets its reply.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "refserver/designs/design_engine.h"
#include "refserver/loop/engine_session.h"

namespace designs {

// How often a statement that waits for a lock is tried again.
constexpr std::chrono::milliseconds RETRY_INTERVAL{1};

class DesignSession final : public refserver::EngineSession {
 public:
  // engine: shared by every session of the server; outlives none of them necessarily.
  explicit DesignSession(std::shared_ptr<DesignEngine> engine)
      : engine_(std::move(engine)), id_(engine_->open_session()) {}
  ~DesignSession() override { engine_->close_session(id_); }

  bool ready() const override { return !waiting_; }
  std::optional<std::string> start(std::string_view sql) override;
  std::optional<std::chrono::steady_clock::time_point> wait_deadline() const override;
  std::optional<std::string> resume() override;

 private:
  std::shared_ptr<DesignEngine> engine_;
  int64_t id_;
  std::optional<std::string> waiting_;  // the statement that waits for a lock
  std::chrono::steady_clock::time_point next_try_;
};

}  // namespace designs
