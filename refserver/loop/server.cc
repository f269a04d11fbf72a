#include "refserver/loop/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "common/error_text.h"
#include "serverio/listen_socket.h"

namespace refserver {
namespace {

constexpr std::size_t RECEIVE_BUFFER_BYTES = 64 * 1024;

using Clock = std::chrono::steady_clock;

// The poll timeout in milliseconds that wakes the loop at `deadline` (rounded up, so that the
// deadline has passed on waking); -1, no timeout, when there is none.
int poll_timeout_until(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
}

}  // namespace

Server::Server(const Listener& listener, SessionFactory open_session, std::string session_target)
    : listener_(listener),
      open_session_(std::move(open_session)),
      session_target_(std::move(session_target)),
      receive_buffer_(RECEIVE_BUFFER_BYTES),
      spare_fd_(open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

Server::~Server() { connections_.clear(); }

common::Status Server::run(int stop_fd) {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({stop_fd, POLLIN, 0});
    fds.push_back({listener_.fd(), POLLIN, 0});
    // Two entries per client: its socket, and its engine's descriptor (-1, so unpolled, when
    // the engine waits for nothing).
    bool statements_waiting = false;                     // then poll only looks, it must not sleep
    std::optional<Clock::time_point> earliest_deadline;  // of the engines, to wake the loop
    for (const auto& connection : connections_) {
      short events = 0;
      if (connection->wants_input()) events |= POLLIN;
      if (connection->wants_output()) events |= POLLOUT;
      fds.push_back({connection->fd(), events, 0});
      fds.push_back({connection->engine_fd(), connection->engine_events(), 0});
      statements_waiting = statements_waiting || connection->has_runnable_statement();
      const std::optional<Clock::time_point> deadline = connection->engine_deadline();
      if (deadline && (!earliest_deadline || *deadline < *earliest_deadline)) {
        earliest_deadline = deadline;
      }
    }
    const int timeout = statements_waiting ? 0 : poll_timeout_until(earliest_deadline);
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      const common::Status failed = common::Status::failure(common::system_error("poll failed"));
      close_all();
      return failed;
    }
    if (fds[0].revents != 0) break;

    // Serve the clients polled above; clients accepted now are polled from the next round.
    std::size_t kept = 0;
    const std::size_t polled = (fds.size() - 2) / 2;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      const short revents = i < polled ? fds[2 * i + 2].revents : 0;
      const short engine_revents = i < polled ? fds[2 * i + 3].revents : 0;
      const std::optional<Clock::time_point> deadline = connections_[i]->engine_deadline();
      const bool engine_due = i < polled && deadline && *deadline <= now;
      const bool idle = revents == 0 && engine_revents == 0 && !engine_due &&
                        !connections_[i]->has_runnable_statement();
      if (idle || serve(*connections_[i], revents, engine_revents, engine_due)) {
        connections_[kept++] = std::move(connections_[i]);
      }
    }
    connections_.resize(kept);
    if (fds[1].revents != 0) accept_clients();
  }
  close_all();
  return common::Status();
}

void Server::close_all() {
  for (const auto& connection : connections_) connection->cancel_statement();
  connections_.clear();
}

bool Server::serve(ClientConnection& connection, short revents, short engine_revents,
                   bool engine_due) {
  if ((engine_revents != 0 || engine_due) && !connection.resume_engine()) return false;
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && connection.wants_input()) {
    if (!connection.receive(receive_buffer_.data(), receive_buffer_.size())) return false;
  }
  if (!connection.flush() || !connection.run_next_statement()) return false;
  if (connection.finished()) return false;
  // A hang-up while input is paused: the client is gone and nothing more can reach it.
  return (revents & (POLLHUP | POLLERR)) == 0 || connection.wants_input();
}

void Server::accept_clients() {
  for (;;) {
    common::Result<serverio::UniqueFd> accepted = serverio::accept_connection(listener_.fd());
    if (!accepted.ok()) {
      const int error = accepted.status().error_number();
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EMFILE || error == ENFILE) refuse_one_client();
      return;  // EAGAIN: no more waiting clients
    }
    serverio::UniqueFd fd = std::move(accepted).value();
    std::unique_ptr<EngineSession> session;
    const common::Status opened = open_session_(session);
    if (!opened.ok()) {
      session.reset();
      // Kept, so that the client learns why from the reply to each of its statements.
      std::fprintf(stderr, "refserver: cannot open a session on %s: %s\n", session_target_.c_str(),
                   opened.message().c_str());
    }
    connections_.push_back(
        std::make_unique<ClientConnection>(std::move(fd), std::move(session), opened.message()));
  }
}

void Server::refuse_one_client() {
  std::fprintf(stderr, "refserver: out of file descriptors; closing a new connection\n");
  spare_fd_.reset();
  (void)serverio::accept_connection(listener_.fd());  // closed at once
  spare_fd_.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
}

void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace refserver
