#pragma once
// ServerReplay: the ReplayTarget of the judge on a real server. Each reset ends the replay before
// (the sessions' connections closed, then the case's teardown block over a connection of its own
// when it has one, and a fresh server stopped), then starts the next: a server from the source,
// the case's setup block over a connection of its own, and one fresh connection per session.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conctest/case_file.h"
#include "conctest/server_link.h"
#include "judge/serial_search.h"
#include "judge/server_source.h"

namespace judge {

class ServerReplay : public ReplayTarget {
 public:
  // file and servers must outlive the object. Every reply is awaited for at most reply_limit_ms;
  // stop (null: nothing) ends a wait for a reply or a connection early.
  ServerReplay(const conctest::CaseFile& file, const ServerSource& servers, int64_t reply_limit_ms,
               conctest::StopFlag stop = nullptr)
      : file_(file), servers_(servers), reply_limit_ms_(reply_limit_ms), stop_(stop) {}
  ~ServerReplay() override { finish(); }
  ServerReplay(const ServerReplay&) = delete;
  ServerReplay& operator=(const ServerReplay&) = delete;

  common::Status reset() override;
  bool send(size_t session, const std::string& sql, std::string& reply) override;

  // Ends the current replay, if any (see above); the next reset starts a new one.
  void finish();

 private:
  const conctest::CaseFile& file_;
  const ServerSource& servers_;
  int64_t reply_limit_ms_;
  conctest::StopFlag stop_;
  std::unique_ptr<LeasedServer> server_;
  std::vector<int> links_;  // one per session; -1 once closed
};

// Sends sql on fd and awaits its reply for at most limit_ms (stop ends the wait). False when there
// is none, with reply saying why ("no reply within N ms", "connection closed by the server", the
// send's error).
bool exchange_statement(int fd, const std::string& sql, int64_t limit_ms, conctest::StopFlag stop,
                        std::string& reply);

}  // namespace judge
