#pragma once
// FakeTransport: a session transport with a scripted server in memory and a fake clock, so that
// tests run the engine without sockets and its time-outs pass in no time: a wait that nothing
// ends moves the clock on by its whole length at once.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/session_transport.h"

namespace dbclient {

// A clock that moves only when the fake transport waits.
class FakeClock : public RunClock {
 public:
  int64_t now_us() const override { return now_us_; }
  void advance_us(int64_t us) { now_us_ += us; }
  void set_us(int64_t us) { now_us_ = us; }

 private:
  int64_t now_us_ = 1'000'000'000'000;
};

// What the fake server answers. A statement not named anywhere is answered by answer when it is
// set (a test's own small server, with state of its own; no reply: never answered), else with its
// own text and a line feed, at once.
struct FakeScript {
  std::map<std::string, std::string> replies;  // statement -> its reply
  std::map<std::string, int64_t> delays_ms;    // statement -> how long its reply takes
  std::set<std::string> silent;                // never answered
  std::set<std::string> closes;                // the server closes the connection instead
  std::set<std::string> stops_reading;         // the server stops reading: no room for it
  // statement -> bytes that come on their own pieces_ms after its reply: no reply to anything.
  std::map<std::string, std::string> after_reply;
  int64_t pieces_ms = 400;
  // Locks as the stand-in's lock mode has them: a statement of lock_takes takes the lock it names
  // (its reply waits while another connection holds it); one of lock_releases, and the end of a
  // connection, release every lock of its connection, and each freed lock goes to its first
  // waiter, whose reply comes then.
  std::map<std::string, std::string> lock_takes;
  std::set<std::string> lock_releases;
  std::function<std::optional<std::string>(const std::string& sql)> answer;
  bool accepts = true;  // false: every connection attempt waits out its time-out
};

class FakeTransport : public SessionTransport {
 public:
  explicit FakeTransport(FakeScript script) : script_(std::move(script)) {}

  const RunClock& clock() const override { return clock_; }

  common::Result<int> open(const ServerAddress& address, const ConnectOptions& options) override;
  common::Status send(int connection, const std::string& sql, int64_t timeout_ms) override;
  Reply receive(int connection, ReceiveWait wait) override;
  Reply await(int connection, int64_t limit_ms, StopFlag stop) override;
  std::string take_unexpected(int connection, bool& ended) override;
  size_t poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) override;
  void close(int connection) override;

  // The statements sent on each connection (a send that failed included), by the order the
  // connections were opened (from 1).
  std::vector<std::string> statements(int opened) const;
  int connections_opened() const { return static_cast<int>(connections_.size()); }
  int connections_open() const;

 private:
  struct Chunk {
    int64_t at_us;  // when it arrives
    std::string bytes;
    bool close = false;  // the server's end of the connection
  };
  struct Connection {
    std::deque<Chunk> chunks;
    int64_t receive_timeout_us = 0;  // 0: without limit
    bool open = true;
    bool ended_by_server = false;
    std::vector<std::string> statements;
  };
  struct Waiter {
    int connection;
    std::string lock;
    std::string reply;
  };

  Connection& at(int connection);
  // Takes the first chunk once it has arrived, waiting for it up to limit_us (< 0: without limit).
  Reply take(Connection& link, int64_t limit_us);
  void arrive(Connection& link, int64_t at_us, std::string bytes, bool close = false);
  void release_locks(int connection);

  FakeScript script_;
  FakeClock clock_;
  std::vector<Connection> connections_;      // handle h is connections_[h - FIRST_HANDLE]
  std::map<std::string, int> lock_holders_;  // lock -> connection
  std::deque<Waiter> waiters_;
  static constexpr int FIRST_HANDLE = 100;
};

}  // namespace dbclient
