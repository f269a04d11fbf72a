#pragma once
// ServerReplay: the ReplayTarget of the judge on a real server. Each reset ends the replay before
// (the sessions' and the final reads' connections closed, then the case's teardown block over a
// connection of its own when it has one, and a fresh server stopped), then starts the next: a
// server from the source, the case's setup block over a connection of its own, and one fresh
// connection per session; the final reads get one of their own when the first is sent.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conctest/case_file.h"
#include "conctest/server_link.h"
#include "judge/serial_search.h"
#include "judge/server_source.h"

namespace judge {

class ServerReplay : public ReplayTarget {
 public:
  // file and servers must outlive the object. Every reply is awaited for at most reply_limit_ms;
  // stop (null: nothing) ends a wait for a reply or a connection early. A setup statement whose
  // reply starts with one of error_prefixes makes the reset fail (the run's setup was answered
  // without an error, or there is nothing to judge).
  ServerReplay(const conctest::CaseFile& file, const ServerSource& servers, int64_t reply_limit_ms,
               conctest::StopFlag stop = nullptr, std::vector<std::string> error_prefixes = {})
      : file_(file),
        servers_(servers),
        reply_limit_ms_(reply_limit_ms),
        stop_(stop),
        error_prefixes_(std::move(error_prefixes)) {}
  ~ServerReplay() override { finish(); }
  ServerReplay(const ServerReplay&) = delete;
  ServerReplay& operator=(const ServerReplay&) = delete;

  common::Status reset() override;
  bool send(size_t session, const std::string& sql, std::string& reply) override;
  bool send_final(const std::string& sql, std::string& reply) override;

  // Ends the current replay, if any (see above); the next reset starts a new one.
  void finish();

 private:
  const conctest::CaseFile& file_;
  const ServerSource& servers_;
  int64_t reply_limit_ms_;
  conctest::StopFlag stop_;
  std::unique_ptr<LeasedServer> server_;
  std::vector<std::string> error_prefixes_;
  std::vector<int> links_;  // one per session; -1 once closed
  int final_link_ = -1;     // the final reads' connection; -1 until the first is sent
};

// Sends sql on fd and awaits its reply for at most limit_ms (stop ends the wait). False when there
// is none, with reply saying why ("no reply within N ms", "connection closed by the server", the
// send's error).
bool exchange_statement(int fd, const std::string& sql, int64_t limit_ms, conctest::StopFlag stop,
                        std::string& reply);

}  // namespace judge
