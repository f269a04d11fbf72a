#include "testserver/stand_in_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "testserver/server_loop.h"

namespace testserver {
namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Appends text to out with backslash, and bytes below 0x20 escaped.
void append_escaped(std::string& out, const std::string& text) {
  for (unsigned char ch : text) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
}

}  // namespace

std::string pattern_reply(size_t n) {
  std::string reply(n, 'A');
  for (size_t i = 0; i < n; ++i) reply[i] = static_cast<char>('A' + i % 26);
  return reply;
}

std::string unique_socket_path(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "/tmp/ts-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + tag +
         ".sock";
}

TestServer::~TestServer() { stop(); }

bool TestServer::start_unix(const std::string& path, const ServerScript& script) {
  if (running()) {
    error_ = "test server already running";
    return false;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    error_ = "socket path too long: " + path;
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = system_error("socket");
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(fd, 128) < 0) {
    error_ = system_error("listen on " + path);
    close(fd);
    return false;
  }
  unix_path_ = path;
  port_ = 0;
  return start(fd, script);
}

bool TestServer::start_tcp(int port, const ServerScript& script) {
  if (running()) {
    error_ = "test server already running";
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = system_error("socket");
    return false;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) < 0 || listen(fd, 128) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    error_ = system_error("listen on 127.0.0.1:" + std::to_string(port));
    close(fd);
    return false;
  }
  unix_path_.clear();
  port_ = ntohs(address.sin_port);
  return start(fd, script);
}

bool TestServer::start(int listen_fd, const ServerScript& script) {
  if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) < 0) {
    error_ = system_error("pipe");
    close(listen_fd);
    if (!unix_path_.empty()) unlink(unix_path_.c_str());
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    record_ = Record{};
  }
  script_ = script;
  error_.clear();
  thread_ = std::thread([this, listen_fd] {
    // Signals a test raises (timers, say) are for the test's own thread.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    ServerLoop(*this, listen_fd, wake_pipe_[0]).run();
  });
  return true;
}

void TestServer::stop() {
  if (!running()) return;
  char byte = 1;
  while (write(wake_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
  wake_pipe_[0] = wake_pipe_[1] = -1;
  if (!unix_path_.empty()) unlink(unix_path_.c_str());
}

int TestServer::connections_accepted() const {
  std::lock_guard lock(mutex_);
  return record_.accepted;
}

int TestServer::connections_closed() const {
  std::lock_guard lock(mutex_);
  return record_.closed;
}

size_t TestServer::statement_count() const {
  std::lock_guard lock(mutex_);
  return record_.statements.size();
}

std::vector<ReceivedStatement> TestServer::statements() const {
  std::lock_guard lock(mutex_);
  return record_.statements;
}

std::vector<std::string> TestServer::statements(int conn) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const ReceivedStatement& s : record_.statements) {
    if (s.conn == conn) texts.push_back(s.text);
  }
  return texts;
}

std::string TestServer::received(int conn) const {
  std::lock_guard lock(mutex_);
  if (conn < 1 || conn > static_cast<int>(record_.raw.size())) return "";
  return record_.raw[conn - 1];
}

template <typename Condition>
bool TestServer::wait_until(Condition condition, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), condition);
}

bool TestServer::wait_for_statements(size_t n, int timeout_ms) const {
  return wait_until([&] { return record_.statements.size() >= n; }, timeout_ms);
}

bool TestServer::wait_for_connections(int n, int timeout_ms) const {
  return wait_until([&] { return record_.accepted >= n; }, timeout_ms);
}

bool TestServer::wait_for_closed(int n, int timeout_ms) const {
  return wait_until([&] { return record_.closed >= n; }, timeout_ms);
}

bool TestServer::write_record(const std::string& path) const {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    for (const ReceivedStatement& s : record_.statements) {
      text += std::to_string(s.conn) + ":";
      append_escaped(text, s.text);
      text += "\n";
    }
    for (size_t i = 0; i < record_.raw.size(); ++i) {
      const std::string& raw = record_.raw[i];
      size_t last_nul = raw.rfind('\0');
      size_t tail = last_nul == std::string::npos ? 0 : last_nul + 1;
      if (tail < raw.size()) {
        text += std::to_string(i + 1) + "!";
        append_escaped(text, raw.substr(tail));
        text += "\n";
      }
    }
  }
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace testserver
