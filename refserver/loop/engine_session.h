// What the server's loop needs of an engine: one client's session, taking one statement at a
// time. An engine may answer a statement at once (SQLite runs it to its end) or let it run on
// while the loop serves others (PostgreSQL waits for its server); the loop treats both alike.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace refserver {

class EngineSession {
 public:
  virtual ~EngineSession() = default;

  // True when the session can take a statement now: false while it is still connecting or a
  // statement is in flight.
  virtual bool ready() const = 0;

  // Runs or starts one statement; call only when ready(). Returns its reply (see
  // reply_format.h) when it has finished, or nothing when it runs on: its reply then comes from
  // resume().
  virtual std::optional<std::string> start(std::string_view sql) = 0;

  // While the session is not ready(): the descriptor to poll for it and the poll events to wait
  // for. -1 when there is nothing to wait for.
  virtual int wait_fd() const { return -1; }
  virtual short wait_events() const { return 0; }

  // While the session is not ready(): the time by which resume() must be called even when
  // wait_fd() reports nothing (for instance, to give up connecting); nothing when there is none.
  virtual std::optional<std::chrono::steady_clock::time_point> wait_deadline() const {
    return std::nullopt;
  }

  // Called when wait_fd() reported events or wait_deadline() has passed: advances the
  // connecting or the statement in flight without blocking. Returns the statement's reply once
  // it has finished.
  virtual std::optional<std::string> resume() { return std::nullopt; }

  // Asks the engine to stop the statement in flight, if there is one; the session is closed
  // soon after. Lets the server stop every waiting statement before it closes any connection,
  // so that no lock freed by one closing connection lets another's statement run on.
  virtual void cancel() {}
};

}  // namespace refserver
