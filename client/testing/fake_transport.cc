/*
 * Plays a scripted server in memory, with time that moves only when a call has to wait. Sending a
 * statement decides its reply at once and queues it as a chunk stamped with its arrival time;
 * receive, await and poll then move the clock to that time or to the end of their limit. Replies
 * held back by a lock sit in a separate queue until release_locks hands the lock on. A wait that
 * has no limit and nothing queued aborts the test.
 */
#include "client/testing/fake_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "client/dbclient.h"

namespace dbclient {

namespace {

// A wait without limit for something that never comes: the engine would hang, so the test ends.
[[noreturn]] void waits_for_ever(const char* where) {
  std::fprintf(stderr, "FakeTransport: %s waits for ever: nothing will come\n", where);
  std::abort();
}

}  // namespace

// An unknown handle makes the vector's at() throw, since a handle below FIRST_HANDLE wraps to a
// huge index. The reference lasts only until open adds a connection, which may move the vector's
// elements.
FakeTransport::Connection& FakeTransport::at(int connection) {
  return connections_.at(static_cast<size_t>(connection - FIRST_HANDLE));
}

common::Result<int> FakeTransport::open(const ServerAddress& /*address*/,
                                        const ConnectOptions& options) {
  if (!script_.accepts) {
    if (options.timeout_ms < 0) waits_for_ever("open");
    clock_.advance_us(options.timeout_ms * 1000);
    return common::Status::timed_out(
        "cannot connect to fake: the server accepted no connection within " +
        std::to_string(options.timeout_ms) + " ms");
  }
  connections_.emplace_back();
  // Zero and negative time-outs both become 0, which receive reads as no limit.
  connections_.back().receive_timeout_us = std::max<int64_t>(options.receive_timeout_ms, 0) * 1000;
  return FIRST_HANDLE + static_cast<int>(connections_.size()) - 1;
}

// Raises at_us to the last queued chunk's time if it is earlier: with a chunk due at 500 ms, one
// meant for 100 ms is also due at 500 ms.
void FakeTransport::arrive(Connection& link, int64_t at_us, std::string bytes, bool close) {
  // Chunks arrive in time order, and a connection's bytes keep the order they were sent in.
  if (!link.chunks.empty()) at_us = std::max(at_us, link.chunks.back().at_us);
  link.chunks.push_back({at_us, std::move(bytes), close});
}

common::Status FakeTransport::send(int connection, const std::string& sql, int64_t timeout_ms) {
  Connection& link = at(connection);
  link.statements.push_back(sql);
  if (link.ended_by_server) {
    return common::Status::closed_by_peer("cannot send: Broken pipe", EPIPE);
  }
  if (script_.stops_reading.count(sql) != 0) {
    if (timeout_ms < 0) waits_for_ever("send");
    clock_.advance_us(timeout_ms * 1000);
    return common::Status::timed_out("the server stopped reading: no room for the statement for " +
                                     std::to_string(timeout_ms) + " ms");
  }
  int64_t now = clock_.now_us();
  auto delay = script_.delays_ms.find(sql);
  int64_t ready = now + (delay == script_.delays_ms.end() ? 0 : delay->second * 1000);
  auto reply = script_.replies.find(sql);
  // A fixed reply wins over the answer function, which wins over the echo. This runs before the
  // closes and silent checks, so an answer function with state sees those statements too.
  std::optional<std::string> text = reply != script_.replies.end() ? reply->second
                                    : script_.answer               ? script_.answer(sql)
                                                                   : sql + "\n";
  if (script_.closes.count(sql) != 0) {
    arrive(link, ready, "", true);
    return {};
  }
  if (script_.silent.count(sql) != 0 || !text) return {};
  auto take = script_.lock_takes.find(sql);
  if (take != script_.lock_takes.end()) {
    auto holder = lock_holders_.find(take->second);
    // A connection that already holds the lock passes straight through. Otherwise the send still
    // succeeds, and only the missing reply shows that the statement waits.
    if (holder != lock_holders_.end() && holder->second != connection) {
      waiters_.push_back({connection, take->second, *text});
      return {};
    }
    lock_holders_[take->second] = connection;
  }
  arrive(link, ready, *text);
  auto after = script_.after_reply.find(sql);
  if (after != script_.after_reply.end()) {
    // Counted from the reply, not from the send: with a delay of 100 ms and pieces_ms at 400,
    // these bytes arrive 500 ms after the send.
    arrive(link, ready + script_.pieces_ms * 1000, after->second);
  }
  if (script_.lock_releases.count(sql) != 0) release_locks(connection);
  return {};
}

// Frees the connection's locks first, then walks the waiters in queue order. If two wait for the
// same lock, the first takes it and the second finds it held again and stays queued.
void FakeTransport::release_locks(int connection) {
  for (auto it = lock_holders_.begin(); it != lock_holders_.end();) {
    it = it->second == connection ? lock_holders_.erase(it) : std::next(it);
  }
  for (auto waiter = waiters_.begin(); waiter != waiters_.end();) {
    if (waiter->connection == connection) {
      waiter = waiters_.erase(waiter);  // its connection is gone, or it holds what it waits for
      continue;
    }
    if (lock_holders_.count(waiter->lock) != 0) {
      ++waiter;
      continue;
    }
    lock_holders_[waiter->lock] = waiter->connection;
    // The reply is stamped with the time of release; the statement's own delay is not added.
    arrive(at(waiter->connection), clock_.now_us(), waiter->reply);
    waiter = waiters_.erase(waiter);
  }
}

Reply FakeTransport::take(Connection& link, int64_t limit_us) {
  int64_t now = clock_.now_us();
  // A chunk due exactly at the limit still counts as arrived: with 50 ms allowed, one due in 50 ms
  // is taken, while one due in 51 ms costs the full 50 ms and yields an empty Reply.
  if (link.chunks.empty() || (limit_us >= 0 && link.chunks.front().at_us > now + limit_us)) {
    if (limit_us < 0) waits_for_ever("receive");
    clock_.advance_us(limit_us);
    return {};
  }
  Chunk& chunk = link.chunks.front();
  if (chunk.at_us > now) clock_.set_us(chunk.at_us);
  Reply reply;
  if (chunk.close) {
    // Whatever was queued behind the close is dropped, and the flag makes later sends on this
    // connection fail with EPIPE.
    link.chunks.clear();
    link.ended_by_server = true;
    reply.outcome = ReceiveOutcome::CLOSED;
    reply.status = common::Status::closed_by_peer("connection closed by the server");
    return reply;
  }
  // One receive takes at most one buffer's worth; the rest stays for the next.
  size_t size = std::min<size_t>(chunk.bytes.size(), RESPONSE_BUFFER_SIZE);
  reply.outcome = ReceiveOutcome::REPLY;
  reply.text = chunk.bytes.substr(0, size);
  // Also true when the bytes fit the buffer exactly, so it does not prove that more are waiting.
  reply.filled = size == RESPONSE_BUFFER_SIZE;
  chunk.bytes.erase(0, size);
  if (chunk.bytes.empty()) link.chunks.pop_front();
  return reply;
}

Reply FakeTransport::receive(int connection, ReceiveWait wait) {
  Connection& link = at(connection);
  if (wait == ReceiveWait::NONE) return take(link, 0);
  return take(link, link.receive_timeout_us == 0 ? -1 : link.receive_timeout_us);
}

Reply FakeTransport::await(int connection, int64_t limit_ms, StopFlag /*stop*/) {
  Reply reply = take(at(connection), limit_ms < 0 ? -1 : limit_ms * 1000);
  if (reply.outcome == ReceiveOutcome::NOTHING_YET) {
    reply.status = common::Status::timed_out("no reply within " + std::to_string(limit_ms) + " ms");
  }
  return reply;
}

std::string FakeTransport::take_unexpected(int connection, bool& ended) {
  Connection& link = at(connection);
  // Looks only at what has already arrived, so this call never moves the clock.
  if (link.chunks.empty() || link.chunks.front().at_us > clock_.now_us()) return "";
  // The close chunk stays in the queue, so a later receive still reports CLOSED. ended is only
  // ever set to true here; the caller must initialise it.
  if (link.chunks.front().close) {
    ended = true;
    return "";
  }
  return take(link, 0).text;
}

size_t FakeTransport::poll(const int* connections, size_t count, int64_t timeout_us, bool* ready) {
  int64_t now = clock_.now_us();
  int64_t first = -1;  // when the first chunk on any of them arrives
  for (size_t i = 0; i < count; ++i) {
    const Connection& link = at(connections[i]);
    if (!link.chunks.empty() && (first < 0 || link.chunks.front().at_us < first)) {
      first = link.chunks.front().at_us;
    }
  }
  if (first < 0 || (timeout_us >= 0 && first > now + timeout_us)) {
    if (timeout_us < 0) waits_for_ever("poll");
    clock_.advance_us(timeout_us);
    std::fill(ready, ready + count, false);
    return 0;
  }
  // Moves to the earliest arrival, then tests each connection against the new time. With chunks
  // due in 10, 10 and 30 ms, the clock moves 10 ms and the first two are ready.
  if (first > now) clock_.set_us(first);
  size_t found = 0;
  for (size_t i = 0; i < count; ++i) {
    const Connection& link = at(connections[i]);
    ready[i] = !link.chunks.empty() && link.chunks.front().at_us <= clock_.now_us();
    found += ready[i] ? 1 : 0;
  }
  return found;
}

void FakeTransport::close(int connection) {
  // The entry is marked, not erased: handles are positions in the vector, and statements() can
  // still be read after the close.
  at(connection).open = false;
  release_locks(connection);
}

std::vector<std::string> FakeTransport::statements(int opened) const {
  return connections_.at(static_cast<size_t>(opened - 1)).statements;
}

int FakeTransport::connections_open() const {
  return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                        [](const Connection& c) { return c.open; }));
}

}  // namespace dbclient
