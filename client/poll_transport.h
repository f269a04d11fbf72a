#pragma once
// PollTransport: the session transport over the non-blocking connections of connection.h, on the
// steady clock. It never ends the process; conctest's waiting run, the judge, the blocked probe
// and tpcc's sessions run on it.

#include "client/session_transport.h"

namespace dbclient {

class PollTransport : public SessionTransport {
 public:
  const RunClock& clock() const override { return SteadyClock::instance(); }
  common::Result<int> open(const ServerAddress& address, const ConnectOptions& options) override;
  common::Status send(int connection, const std::string& sql, int64_t timeout_ms) override;
  Reply receive(int connection, ReceiveWait wait) override;
  Reply await(int connection, int64_t limit_ms, StopFlag stop) override;
  std::string take_unexpected(int connection, bool& ended) override;
  size_t poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) override;
  void close(int connection) override;

  // One shared object: it has no state, so any number of drivers may use it at once.
  static PollTransport& instance();
};

}  // namespace dbclient
