#pragma once
// PollTransport: the session transport over the non-blocking connections of server_link.h, on the
// steady clock. It never ends the process; the waiting run, the suite and the judge run on it.

#include "conctest/session_transport.h"

class PollTransport : public SessionTransport {
 public:
  const RunClock& clock() const override { return SteadyClock::instance(); }
  LinkOpen open(const ServerAddress& address, int64_t receive_timeout_ms,
                int64_t connect_timeout_ms, StopFlag stop, int& connection,
                std::string& error) override;
  Sent send(int connection, const std::string& sql, int64_t timeout_ms,
            std::string& error) override;
  ReceivedReply receive(int connection, bool wait) override;
  ReceivedReply await(int connection, int64_t limit_ms, StopFlag stop) override;
  std::string take_unexpected(int connection, bool& ended) override;
  size_t poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) override;
  void close(int connection) override;

  // One shared object: it has no state, so any number of runs may use it at once.
  static PollTransport& instance();
};
