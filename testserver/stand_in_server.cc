/*
 * Turns a listening socket and a script into a background thread that runs one ServerLoop, and
 * ends that thread again. Both start functions bind their own kind of socket, note the path or
 * port, and hand the descriptor to the private start, which makes the wake pipe, resets the record
 * and launches the thread. The joinable thread is itself the running state, so a start is refused
 * until stop has joined the last one. The loop and the test share the record, which does its own
 * locking.
 */
#include "testserver/stand_in_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/error_text.h"
#include "serverio/listen_socket.h"
#include "testserver/server_loop.h"

namespace testserver {
namespace {

constexpr int LISTEN_BACKLOG = 128;

using common::system_error;
using serverio::ListenStep;

}  // namespace

std::string pattern_reply(size_t n) {
  std::string reply(n, 'A');
  for (size_t i = 0; i < n; ++i) reply[i] = static_cast<char>('A' + i % 26);
  return reply;
}

std::string unique_socket_path(const std::string& tag) {
  // The process id keeps apart processes running at once, and the atomic counter keeps apart calls
  // within one process, even from several threads.
  static std::atomic<int> counter{0};
  return "/tmp/ts-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + tag +
         ".sock";
}

TestServer::~TestServer() { stop(); }

common::Status TestServer::fail(std::string message) {
  error_ = std::move(message);
  return common::Status::failure(error_);
}

common::Status TestServer::start_unix(const std::string& path, const ServerScript& script) {
  if (running()) return fail("test server already running");
  serverio::UnixListenOptions options;
  options.backlog = LISTEN_BACKLOG;
  options.replace_existing = true;
  ListenStep failed_step = ListenStep::LISTEN;
  common::Result<serverio::UniqueFd> listening = serverio::listen_unix(path, options, &failed_step);
  if (!listening.ok()) {
    const common::Status& failed = listening.status();
    if (failed.is_bad_input()) return fail("socket path too long: " + path);
    if (failed_step == ListenStep::SOCKET) {
      return fail(system_error("socket", failed.error_number()));
    }
    return fail(system_error("listen on " + path, failed.error_number()));
  }
  unix_path_ = path;
  port_ = 0;
  return start(std::move(listening).value(), script);
}

common::Status TestServer::start_tcp(int port, const ServerScript& script) {
  if (running()) return fail("test server already running");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string name = "127.0.0.1:" + std::to_string(port);
  ListenStep failed_step = ListenStep::LISTEN;
  common::Result<serverio::UniqueFd> listening =
      serverio::listen_tcp(address, LISTEN_BACKLOG, name, &failed_step);
  if (!listening.ok()) {
    const int error = listening.status().error_number();
    return fail(failed_step == ListenStep::SOCKET ? system_error("socket", error)
                                                  : system_error("listen on " + name, error));
  }
  // With port 0 the kernel picks the port at bind time, so the number is read back from the
  // socket, not taken from the argument.
  common::Result<sockaddr_in> bound = serverio::bound_address(listening->get());
  if (!bound.ok()) return fail(system_error("listen on " + name, bound.status().error_number()));
  unix_path_.clear();
  port_ = ntohs(bound->sin_port);
  return start(std::move(listening).value(), script);
}

common::Status TestServer::start(serverio::UniqueFd listen_fd, const ServerScript& script) {
  common::Result<serverio::Pipe> pipe = serverio::make_pipe(O_NONBLOCK);
  if (!pipe.ok()) {
    const common::Status failed = fail(system_error("pipe", pipe.status().error_number()));
    // The listener has already created the socket file, and stop() will not remove it because no
    // thread ever ran.
    if (!unix_path_.empty()) unlink(unix_path_.c_str());
    return failed;
  }
  wake_read_ = std::move(pipe->read_end);
  wake_write_ = std::move(pipe->write_end);
  // The record is cleared and the script copied before the thread exists, so neither step can race
  // with the loop. The copy also lets the caller's script go out of scope while the server runs.
  record_.clear();
  script_ = script;
  error_.clear();
  thread_ = std::thread([this, listen = std::move(listen_fd)]() mutable {
    // Signals a test raises (timers, say) are for the test's own thread.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    ServerLoop(script_, record_, std::move(listen), wake_read_.get()).run();
  });
  return common::Status();
}

void TestServer::stop() {
  if (!running()) return;
  // The byte's value carries no meaning; its arrival ends the loop. The pipe is closed after the
  // join because the thread polls the read end until then.
  char byte = 1;
  while (write(wake_write_.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  wake_read_.reset();
  wake_write_.reset();
  if (!unix_path_.empty()) unlink(unix_path_.c_str());
}

common::Status TestServer::write_record(const std::string& path) const {
  const std::string text = record_.to_text();
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return common::Status::failure(system_error("cannot write " + path));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved at once because fclose may overwrite errno. fclose also flushes buffered bytes, so a
  // full disk may show up there even when fwrite reported success.
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written) {
    return common::Status::failure(
        system_error("cannot write " + path, written ? errno : write_errno));
  }
  return common::Status();
}

}  // namespace testserver
