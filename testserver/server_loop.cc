#include "testserver/server_loop.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "serverio/listen_socket.h"

namespace testserver {
namespace {

// Deadlines are kept in microseconds: a clock cut down to whole milliseconds would let a pause
// end up to a millisecond early.
int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t us_from_ms(int ms) { return static_cast<int64_t>(ms) * 1000; }

constexpr size_t READ_SIZE = 64 * 1024;

}  // namespace

void ServerLoop::run() {
  std::vector<pollfd> fds;
  for (;;) {
    int64_t now = now_us();
    for (Connection& c : connections_) run_due_closes(c);
    send_due_outputs();
    std::erase_if(connections_, [](const Connection& c) { return !c.fd.valid(); });

    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({listen_fd_.get(), POLLIN, 0});
    for (const Connection& c : connections_) {
      short events = 0;
      if (!c.closing && now >= c.read_ready) events |= POLLIN;
      if (!c.out.empty() && !c.out.front().is_close && now >= c.out_ready) events |= POLLOUT;
      fds.push_back({c.fd.get(), events, 0});
    }
    if (poll(fds.data(), fds.size(), poll_timeout_ms(now)) < 0) continue;  // EINTR
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) accept_all();
    // Connections accepted just now have no pollfd yet; fds[i + 2] belongs to connections_[i].
    for (size_t i = 0; i + 2 < fds.size(); ++i) {
      Connection& c = connections_[i];
      short revents = fds[i + 2].revents;
      if (revents & POLLOUT) write_to(c);
      if (c.fd.valid() && (revents & POLLIN)) read_from(c, false);
      if (c.fd.valid() && (revents & (POLLHUP | POLLERR))) {
        // The peer is gone: keep what it sent before it went, then end our side.
        read_from(c, true);
        if (c.fd.valid()) close_connection(c, false);
      }
    }
    send_due_outputs();
  }
  stopping_ = true;
  for (Connection& c : connections_) {
    if (c.fd.valid()) close_connection(c, false);
  }
  listen_fd_.reset();
}

void ServerLoop::accept_all() {
  for (;;) {
    common::Result<serverio::UniqueFd> accepted = serverio::accept_connection(listen_fd_.get());
    if (!accepted.ok()) return;
    Connection c;
    c.fd = std::move(accepted).value();
    c.number = record_.add_connection();
    connections_.push_back(std::move(c));
  }
}

// Reads once (or, with drain, until nothing is left), records the bytes and handles every
// statement they complete. End of stream closes the connection. The bytes are peeked first so that
// a statement that resets the connection can leave its NUL unread: closing a socket with unread
// input is what makes the kernel reset the connection, for Unix-domain sockets as for TCP.
void ServerLoop::read_from(Connection& c, bool drain) {
  if (c.resetting) return;  // the statement that resets it is in; nothing more is taken
  char buffer[READ_SIZE];
  size_t limit = script_.read_chunk > 0 ? std::min(script_.read_chunk, READ_SIZE) : READ_SIZE;
  do {
    ssize_t n = recv(c.fd.get(), buffer, drain ? READ_SIZE : limit, MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close_connection(c, false);
      return;
    }
    // Statement by statement, so that one that resets the connection leaves the rest unread.
    const std::string_view bytes(buffer, n);
    size_t used = 0;  // bytes recorded
    std::vector<ReceivedStatement> complete;
    while (used < bytes.size() && !c.resetting) {
      used += c.reader.feed_to_nul(bytes.substr(used));
      while (std::optional<serverio::FramedStatement> statement = c.reader.next()) {
        complete.push_back({c.number, std::move(statement->text)});
        handle_statement(c, complete.back().text);
      }
    }
    record_.add_bytes(c.number, bytes.substr(0, used), std::move(complete));
    size_t consume = c.resetting ? used - 1 : used;
    if (consume > 0) recv(c.fd.get(), buffer, consume, 0);
    if (c.resetting) return;
    if (!drain && script_.read_pause_ms > 0)
      c.read_ready = now_us() + us_from_ms(script_.read_pause_ms);
  } while (drain);
}

// Queues what the script says for the connection's next statement.
void ServerLoop::handle_statement(Connection& c, const std::string& text) {
  if (!c.blocked_on.empty()) {  // waiting for a lock: answered in order once it has it
    c.held.push_back(text);
    return;
  }
  ++c.count;
  if (c.closing) return;  // already hanging up: no more replies

  const CloseRule* rule = nullptr;
  for (const CloseRule& r : script_.closes) {
    if ((r.conn == 0 || r.conn == c.number) && r.after == c.count) {
      rule = &r;
      break;
    }
  }
  if (answer_probe(c, text)) return;
  auto take = script_.lock_takes.find(text);
  if (take != script_.lock_takes.end() && (rule == nullptr || rule->how == Hangup::AFTER_REPLY)) {
    Lock& lock = locks_[take->second];
    if (lock.holder != 0 && lock.holder != c.number) {
      lock.waiters.push_back(c.number);
      c.blocked_on = take->second;
      c.blocked_text = text;
      c.blocked_rule = rule;
      return;
    }
    lock.holder = c.number;
  }
  finish_statement(c, text, rule);
}

// Answers the script's probe statements; false for any other statement.
bool ServerLoop::answer_probe(Connection& c, const std::string& text) {
  if (!script_.session_id_query.empty() && text == script_.session_id_query) {
    queue(c, {"id\n" + std::to_string(c.number) + "\n", 0});
    return true;
  }
  const std::string& prefix = script_.blocked_query_prefix;
  if (prefix.empty() || text.compare(0, prefix.size(), prefix) != 0) return false;
  int number = std::atoi(text.c_str() + prefix.size());
  Connection* asked = find_connection(number);
  queue(c, {asked != nullptr && !asked->blocked_on.empty() ? "t\n" : "f\n", 0});
  return true;
}

// Answers a statement that is not waiting for a lock (or has just been given it), then applies its
// close rule.
void ServerLoop::finish_statement(Connection& c, const std::string& text, const CloseRule* rule) {
  if (rule == nullptr || rule->how == Hangup::AFTER_REPLY) {
    // The freed waiters are answered before the statement that frees them.
    if (script_.lock_releases.contains(text)) release_locks(c.number);
    if (!script_.silent.contains(text)) {
      auto fixed = script_.replies.find(text);
      std::string reply =
          fixed != script_.replies.end() ? fixed->second : std::to_string(c.number) + ":" + text;
      if (script_.reply_size > 0) reply = pattern_reply(script_.reply_size);
      if (script_.split_at > 0 && reply.size() > script_.split_at) {
        queue(c, {reply.substr(0, script_.split_at), script_.reply_delay_ms});
        queue(c, {reply.substr(script_.split_at), script_.split_pause_ms});
      } else if (!reply.empty()) {
        auto delay = script_.reply_delays_ms.find(text);
        queue(c, {std::move(reply),
                  delay != script_.reply_delays_ms.end() ? delay->second : script_.reply_delay_ms});
      }
    }
  }
  if (rule != nullptr) {
    queue(c, {"", 0, true, rule->how});
    c.closing = true;
    c.resetting = rule->how == Hangup::RESET;
  }
}

// Frees every lock connection `number` holds and takes it off every queue of waiters.
void ServerLoop::release_locks(int number) {
  std::vector<std::string> freed;
  for (auto& [name, lock] : locks_) {
    std::erase(lock.waiters, number);
    if (lock.holder == number) {
      lock.holder = 0;
      freed.push_back(name);
    }
  }
  if (stopping_) return;
  for (const std::string& name : freed) grant(name);
}

// Gives a free lock to its first waiter that is still connected, answers that waiter's statement
// and then the statements it read while it waited.
void ServerLoop::grant(const std::string& lock_name) {
  Lock& lock = locks_[lock_name];
  while (lock.holder == 0 && !lock.waiters.empty()) {
    Connection* waiter = find_connection(lock.waiters.front());
    lock.waiters.pop_front();
    if (waiter == nullptr) continue;
    lock.holder = waiter->number;
    waiter->blocked_on.clear();
    std::string text = std::move(waiter->blocked_text);
    std::deque<std::string> held = std::move(waiter->held);
    waiter->held.clear();
    finish_statement(*waiter, text, waiter->blocked_rule);
    waiter->blocked_rule = nullptr;
    for (const std::string& next : held) handle_statement(*waiter, next);
  }
}

ServerLoop::Connection* ServerLoop::find_connection(int number) {
  for (Connection& c : connections_) {
    if (c.number == number && c.fd.valid()) return &c;
  }
  return nullptr;
}

// Output without a pause before it is due at once; send_due_outputs sends it in the order it was
// queued, across connections.
void ServerLoop::queue(Connection& c, Output output) {
  bool first = c.out.empty();
  if (first) c.out_ready = now_us() + us_from_ms(output.pause_ms);
  if (first && !output.is_close && output.pause_ms == 0) due_now_.push_back(c.number);
  c.out.push_back(std::move(output));
}

// Sends the outputs queued without a pause since the last call, in the order they were queued, so
// that replies leave in the order their statements were handled (a lock's waiter before the
// statement that freed it). Called once the statements read are in the record, so a client that
// has a reply always finds its statement recorded.
void ServerLoop::send_due_outputs() {
  for (size_t i = 0; i < due_now_.size(); ++i) {  // a send that fails may queue more
    Connection* c = find_connection(due_now_[i]);
    if (c != nullptr && !c->out.empty() && !c->out.front().is_close && c->out_offset == 0) {
      write_to(*c);
    }
  }
  due_now_.clear();
}

// Sends what it can of the front output. Returns false when the connection failed; the caller
// decides when to close it.
bool ServerLoop::send_front(Connection& c) {
  const std::string& bytes = c.out.front().bytes;
  ssize_t n =
      send(c.fd.get(), bytes.data() + c.out_offset, bytes.size() - c.out_offset, MSG_NOSIGNAL);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  c.out_offset += n;
  if (c.out_offset < bytes.size()) return true;
  c.out.pop_front();
  c.out_offset = 0;
  if (!c.out.empty()) c.out_ready = now_us() + us_from_ms(c.out.front().pause_ms);
  return true;
}

void ServerLoop::write_to(Connection& c) {
  if (!send_front(c)) close_connection(c, false);
}

void ServerLoop::run_due_closes(Connection& c) {
  if (!c.fd.valid() || c.out.empty() || !c.out.front().is_close || now_us() < c.out_ready) return;
  bool reset = c.out.front().how == Hangup::RESET;
  // Unread bytes would turn an orderly close into a reset; take them in first.
  if (!reset) read_from(c, true);
  if (c.fd.valid()) close_connection(c, reset);
}

void ServerLoop::close_connection(Connection& c, bool reset) {
  if (reset) {
    // For TCP the unread byte alone would do; a zero linger makes sure.
    linger hard{1, 0};
    setsockopt(c.fd.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  c.fd.reset();
  c.out.clear();
  c.held.clear();
  c.blocked_on.clear();
  record_.add_closed();
  release_locks(c.number);
}

// Until the earliest time at which a connection left out of the poll at now wants to go on,
// rounded up to whole milliseconds so that the loop never wakes before it.
int ServerLoop::poll_timeout_ms(int64_t now) const {
  int64_t next = INT64_MAX;
  for (const Connection& c : connections_) {
    if (!c.closing && c.read_ready > now) next = std::min(next, c.read_ready);
    if (!c.out.empty() && c.out_ready > now) next = std::min(next, c.out_ready);
  }
  if (next == INT64_MAX) return -1;
  return static_cast<int>(std::min<int64_t>((next - now + 999) / 1000, 60'000));
}

}  // namespace testserver
