#pragma once
// ServerReplay: the ReplayTarget of the judge on a real server. Each reset ends the replay before
// (the sessions' and the final reads' connections closed, then the case's teardown block over a
// connection of its own when it has one, and a fresh server stopped), then starts the next: a
// server from the source, the case's setup block over a connection of its own, and one fresh
// connection per session; the final reads get one of their own when the first is sent. Every
// statement goes through the transport's one exchange (client/session_transport.h).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/session_transport.h"
#include "conctest/case_file.h"
#include "judge/serial_search.h"
#include "judge/server_source.h"

namespace judge {

class ServerReplay : public ReplayTarget {
 public:
  // file, servers and transport must outlive the object. Every reply is awaited for at most
  // reply_limit_ms; stop (null: nothing) ends a wait for a reply or a connection early. A setup
  // statement whose reply starts with one of error_prefixes makes the reset fail (the run's setup
  // was answered without an error, or there is nothing to judge).
  ServerReplay(const conctest::CaseFile& file, const ServerSource& servers,
               dbclient::SessionTransport& transport, int64_t reply_limit_ms,
               dbclient::StopFlag stop = nullptr, std::vector<std::string> error_prefixes = {})
      : file_(file),
        servers_(servers),
        transport_(transport),
        reply_limit_ms_(reply_limit_ms),
        stop_(stop),
        error_prefixes_(std::move(error_prefixes)) {}
  ~ServerReplay() override { finish(); }
  ServerReplay(const ServerReplay&) = delete;
  ServerReplay& operator=(const ServerReplay&) = delete;

  common::Status reset() override;
  common::Result<std::string> send(size_t session, const std::string& sql) override;
  common::Result<std::string> send_final(const std::string& sql) override;

  // Ends the current replay, if any (see above); the next reset starts a new one.
  void finish();

 private:
  // A fresh connection to the leased server.
  common::Result<int> open();
  // Sends sql on connection; its reply, or why none came. A connection without a reply is closed
  // and set to -1.
  common::Result<std::string> exchange_on(int& connection, const std::string& sql);

  const conctest::CaseFile& file_;
  const ServerSource& servers_;
  dbclient::SessionTransport& transport_;
  int64_t reply_limit_ms_;
  dbclient::StopFlag stop_;
  std::unique_ptr<LeasedServer> server_;
  std::vector<std::string> error_prefixes_;
  std::vector<int> links_;  // one per session; -1 once closed
  int final_link_ = -1;     // the final reads' connection; -1 until the first is sent
};

// Runs sqls one after another over a connection of their own to address, on transport, each
// reply awaited for at most limit_ms: fails when the connection cannot be opened (the line
// "conctest: cannot connect to ...") or a statement is not answered ("the WHAT statement 'SQL' got
// no reply: WHY"), or is answered with an error of error_prefixes (none: any reply will do; "the
// WHAT statement 'SQL' was refused: LINE").
common::Status run_block_on_own_connection(dbclient::SessionTransport& transport,
                                           const dbclient::ServerAddress& address,
                                           const std::vector<std::string>& sqls, const char* what,
                                           int64_t limit_ms, dbclient::StopFlag stop = nullptr,
                                           const std::vector<std::string>& error_prefixes = {});

}  // namespace judge
