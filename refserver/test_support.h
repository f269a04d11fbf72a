// Helpers for the refserver tests: a scratch directory, a raw client of the statement
// protocol, and a server running on its own thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "refserver/database_file.h"
#include "refserver/listener.h"
#include "refserver/server.h"

namespace refserver::testing {

// A fresh directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A blocking client that talks the protocol with plain POSIX calls, as the real client does:
// a statement is its bytes and one NUL, a reply is what one receive of 8,192 bytes returns.
class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connect_unix(const std::string& path);
  bool connect_tcp(const std::string& host, int port);

  // Writes all of `bytes` as they are (no NUL added).
  bool send_raw(std::string_view bytes);
  // Writes the statement and its NUL.
  bool send_statement(std::string_view sql);
  // One receive of at most 8,192 bytes, waiting at most ten seconds. Returns "" when the
  // connection closed, failed or stayed silent.
  std::string receive_reply();
  // Receives until `count` LF-ended lines have arrived (or the ten-second wait runs out).
  std::string receive_lines(std::size_t count);
  // send_statement, then receive_reply.
  std::string exchange(std::string_view sql);
  void close_now();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A Server serving a fresh database on a Unix-domain socket in its own scratch directory, run
// on a thread from construction until destruction.
class ServerThread {
 public:
  ServerThread();
  // The same with sessions made by `open_session` instead (database_path() is then unused).
  explicit ServerThread(SessionFactory open_session);
  ~ServerThread();
  const std::string& socket_path() const { return socket_path_; }
  const std::string& database_path() const { return database_path_; }
  // A new client connected to this server; fails the test when it cannot connect.
  std::unique_ptr<RawClient> connect() const;

 private:
  TempDir dir_;
  std::string socket_path_;
  std::string database_path_;
  Listener listener_;
  std::unique_ptr<Server> server_;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

// A program run as a child process, with its standard output and error read through pipes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills and reaps a child that is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv[0]` with the arguments `argv`. Returns false when it cannot be started.
  bool start(const std::vector<std::string>& argv);

  // Makes the next start() run the child with a soft limit of `soft` open descriptors and a
  // hard limit of `hard` (by default the same, so that the child cannot raise it).
  void limit_descriptors(int soft, int hard = -1) {
    soft_descriptor_limit_ = soft;
    hard_descriptor_limit_ = hard < 0 ? soft : hard;
  }

  // Reads the first line of standard output (without its LF), waiting at most ten seconds.
  std::string read_stdout_line();

  // Sends `signal_number` to the child.
  void send_signal(int signal_number);

  // Waits (at most ten seconds) for the child to end and returns its exit status, or -1 when it
  // did not end or was killed by a signal.
  int wait_exit();

  // Everything the child wrote to standard error, read after it ended.
  std::string read_stderr();

 private:
  int pid_ = -1;
  int soft_descriptor_limit_ = -1;  // no limit of our own
  int hard_descriptor_limit_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string stdout_pending_;
};

// Reads the whole file at `path`; sets `ok` to false when it cannot be read.
std::string read_file(const std::string& path, bool& ok);

}  // namespace refserver::testing
