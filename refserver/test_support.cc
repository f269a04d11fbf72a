/*
 * Implements the helpers that let tests run a server inside the test process or a program as a
 * child, and talk to either from outside. ServerThread prepares a socket in its own scratch
 * directory, runs the server on a thread and stops it through a pipe; RawClient connects to that
 * socket and exchanges statements and replies. ChildProcess is started first, then read or
 * signalled, and finally waited for. Receives and line reads give up after WAIT_MS, so a silent
 * peer fails a test instead of hanging it.
 */
#include "refserver/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace refserver::testing {
namespace {

constexpr int WAIT_MS = 10'000;
constexpr std::size_t CLIENT_BUFFER_BYTES = 8192;

int remove_entry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/refserver-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  EXPECT_FALSE(path_.empty()) << "mkdtemp failed: " << std::strerror(errno);
}

TempDir::~TempDir() {
  // FTW_DEPTH visits the contents before their directory, which can only be removed once empty.
  // FTW_PHYS does not follow symbolic links, so a link is removed and its target stays.
  if (!path_.empty()) nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

RawClient::~RawClient() { close_now(); }

void RawClient::close_now() {
  if (fd_ >= 0) close(fd_);
  // Makes a second call harmless, such as the destructor's after an explicit close.
  fd_ = -1;
}

bool RawClient::connect_unix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, since one byte must remain for the NUL, which the
  // zeroed address supplies.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd_ >= 0 &&
         connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool RawClient::connect_tcp(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd_ >= 0 &&
         connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool RawClient::send_raw(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program. One call may send only part of the bytes, hence the loop.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawClient::send_statement(std::string_view sql) {
  std::string wire(sql);
  wire.push_back('\0');
  return send_raw(wire);
}

std::string RawClient::receive_reply() {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, WAIT_MS) != 1) return "";
  std::vector<char> buffer(CLIENT_BUFFER_BYTES, '\0');
  const ssize_t count = recv(fd_, buffer.data(), buffer.size(), 0);
  if (count <= 0) return "";
  return std::string(buffer.data(), static_cast<std::size_t>(count));
}

std::string RawClient::receive_lines(std::size_t count) {
  std::string received;
  std::size_t lines = 0;
  while (lines < count) {
    const std::string piece = receive_reply();
    if (piece.empty()) break;
    // A piece is kept whole, so the result can hold more lines than asked for. The time limit
    // applies to each receive, not to the total.
    lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    received += piece;
  }
  return received;
}

std::string RawClient::exchange(std::string_view sql) {
  if (!send_statement(sql)) return "";
  return receive_reply();
}

ServerThread::ServerThread()
    : socket_path_(dir_.file("server.sock")), database_path_(dir_.file("test.db")) {
  std::string error;
  EXPECT_TRUE(prepare_database(database_path_, error)) << error;
  ServerOptions options;
  options.socket_path = socket_path_;
  EXPECT_TRUE(listener_.open(options, error)) << error;
  EXPECT_EQ(pipe(stop_pipe_), 0);
  server_ = std::make_unique<Server>(listener_, database_path_);
  // Started last, because the thread uses the server and the pipe at once.
  thread_ = std::thread([this] { server_->run(stop_pipe_[0]); });
}

ServerThread::ServerThread(SessionFactory open_session)
    : socket_path_(dir_.file("server.sock")), database_path_(dir_.file("unused.db")) {
  std::string error;
  ServerOptions options;
  options.socket_path = socket_path_;
  EXPECT_TRUE(listener_.open(options, error)) << error;
  EXPECT_EQ(pipe(stop_pipe_), 0);
  server_ = std::make_unique<Server>(listener_, std::move(open_session), "the test engine");
  thread_ = std::thread([this] { server_->run(stop_pipe_[0]); });
}

ServerThread::~ServerThread() {
  const char byte = 1;
  // The byte makes the read end that run was given readable, which tells it to stop. The server
  // and the pipe may go only after the join, as the thread uses them until then.
  EXPECT_EQ(write(stop_pipe_[1], &byte, 1), 1);
  thread_.join();
  server_.reset();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::unique_ptr<RawClient> ServerThread::connect() const {
  auto client = std::make_unique<RawClient>();
  EXPECT_TRUE(client->connect_unix(socket_path_)) << std::strerror(errno);
  return client;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

bool ChildProcess::start(const std::vector<std::string>& argv) {
  int out[2];
  int err[2];
  // The copies made by dup2 do not inherit the close-on-exec flag, so the program keeps its
  // standard output and error while the original pipe ends close.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) return false;
  // Built before the fork, so the child has nothing to allocate before it runs the program. The
  // pointers refer to the strings in argv.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (soft_descriptor_limit_ >= 0) {
      const rlimit limit{static_cast<rlim_t>(soft_descriptor_limit_),
                         static_cast<rlim_t>(hard_descriptor_limit_)};
      // Set in the child, so the test process keeps its own limit. Status 126 means that this call
      // failed, and 127 that execv did.
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held the write ends, reading would never reach end of file, and read_stderr
  // relies on that.
  close(out[1]);
  close(err[1]);
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  return pid_ > 0;
}

std::string ChildProcess::read_stdout_line() {
  for (;;) {
    // Bytes after the line feed wait for the next call: from "ab\ncd" this returns "ab" and keeps
    // "cd".
    const std::size_t end = stdout_pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = stdout_pending_.substr(0, end);
      stdout_pending_.erase(0, end + 1);
      return line;
    }
    pollfd ready{stdout_fd_, POLLIN, 0};
    if (poll(&ready, 1, WAIT_MS) != 1) return "";
    char buffer[4096];
    const ssize_t count = read(stdout_fd_, buffer, sizeof(buffer));
    if (count <= 0) return "";
    stdout_pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

void ChildProcess::send_signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

int ChildProcess::wait_exit() {
  for (int waited_ms = 0; pid_ > 0 && waited_ms < WAIT_MS; waited_ms += 10) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // The child has been reaped and its number may be reused, so send_signal and the destructor
      // must not signal it any more.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10'000);
  }
  return -1;
}

std::string ChildProcess::read_stderr() {
  std::string text;
  char buffer[4096];
  ssize_t count;
  while ((count = read(stderr_fd_, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

std::string read_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace refserver::testing
