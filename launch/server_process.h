#pragma once
// ServerProcess: a fresh server (for one case, one run or one replay), started by `sh -c COMMAND`
// (or, for a command of plain words, as the program itself, which the shell would only run) in a
// process group of its own, with {socket} in COMMAND replaced by a socket path in a private
// temporary directory that also holds the server's captured standard output and standard error,
// or, for a command with {port} instead, {port} replaced by a free TCP port of 127.0.0.1.
//
//   ServerProcess server(registry);
//   common::Status started = server.start("refserver -s {socket}");
//   if (started.ok()) started = server.wait_until_ready(10000);
//   if (!started.ok()) { ... report started.message() and server.output_tail(...) }
//   ... run the case against server.socket_path() ...
//   if (server.has_exited()) { ... the server died during the case: server.exit_description() }
//   server.stop(5000);

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/status.h"
#include "launch/process_group.h"
#include "launch/server_registry.h"

namespace launch {

class ServerProcess {
 public:
  // registry must outlive this object; every server and directory made is registered there. The
  // private directory is named PREFIX-XXXXXX (a program's name, say).
  explicit ServerProcess(ServerRegistry& registry, std::string directory_prefix = "conctest-suite")
      : registry_(registry), directory_prefix_(std::move(directory_prefix)) {}
  // stop(0) if still running, then removes the temporary directory.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Makes the directory and starts the command (standard input from /dev/null, no descriptor of
  // this process but 0 to 2 inherited, default signal handling). Its standard output and error go
  // through pipes to a thread of this object that writes each into a file of the directory, up to
  // output_limit bytes each; beyond that the output is read and dropped, and its tail says so.
  // Fails, saying which, when either fails, and when the registry has stopped every server
  // ("the run is stopping"). Call once.
  common::Status start(const std::string& command_template,
                       size_t output_limit = MAX_SERVER_OUTPUT_BYTES);

  // The most bytes of each of a server's standard output and error that are kept: enough for any
  // log worth reading, and a bound on the disk a chatty or hostile server can fill.
  static constexpr size_t MAX_SERVER_OUTPUT_BYTES = size_t{64} << 20;

  // Waits until the socket (or, with {port}, 127.0.0.1 on the port) accepts a connection
  // (success), the server exits or timeout_ms passes
  // (a failure saying which). A socket whose backlog is full accepts nothing yet. The socket is
  // tried every millisecond and whenever the server writes to its standard output or error.
  common::Status wait_until_ready(int timeout_ms);

  // True once the command's process (the shell, or the program itself) has ended (then
  // exit_description() says how).
  bool has_exited();
  std::string exit_description() const;

  // Ends the server's process group: SIGTERM, up to grace_ms for it to end, then SIGKILL; then
  // takes what is left in the output pipes and ends the capture.
  void stop(int grace_ms);

  // Sends SIGKILL to the server's whole process group at once, with no SIGTERM before it, as a
  // crash would end it; stop() then reaps what is left. Nothing when the server never started.
  void kill_group();

  const std::string& socket_path() const { return socket_path_; }
  // The TCP port that {port} stood for; 0 when the command has none.
  int port() const { return port_; }

  // The labelled last max_lines lines of the server's standard output, then of its standard
  // error ("server standard output (last lines):\n..."), each read from the end of its file (at
  // most 64 KiB of it), with a line saying so when the output was cut at the limit; "" when it
  // wrote nothing, and, for a server that was ready, when all it wrote is one line on standard
  // output (its ready line, which says nothing about a failure). Call after stop().
  std::string output_tail(size_t max_lines, bool ready) const;

 private:
  void capture(int out_fd, int err_fd, int wake_fd, int out_file, int err_file);
  // Called by the capture thread for every read of the server's output (also its end).
  void note_output();

  ServerRegistry& registry_;
  std::string directory_prefix_;
  std::string directory_;
  std::string socket_path_;
  int port_ = 0;
  ProcessGroup group_;
  bool stopped_ = false;
  size_t output_limit_ = MAX_SERVER_OUTPUT_BYTES;
  std::atomic<bool> cut_[2] = {false, false};  // standard output, standard error went past it
  std::thread capture_;
  // Counts the capture thread's reads, so that a wait for the socket tries again as soon as the
  // server writes (a ready line, as a rule) rather than at its next look.
  std::mutex output_mutex_;
  std::condition_variable output_arrived_;
  uint64_t output_events_ = 0;
  int wake_read_ = -1;   // the capture thread's wake-up pipe
  int wake_write_ = -1;  // a byte here tells the capture thread to drain and end
};

// The placeholder in a --server command for the socket path of a fresh server.
constexpr const char* SOCKET_PLACEHOLDER = "{socket}";

// The placeholder in a --server command for a free TCP port of 127.0.0.1, for a server that
// listens on TCP only.
constexpr const char* PORT_PLACEHOLDER = "{port}";

// command_template with every {socket} replaced by socket_path.
std::string substitute_socket(const std::string& command_template, const std::string& socket_path);

// command_template with every placeholder replaced by value.
std::string substitute(const std::string& command_template, const std::string& placeholder,
                       const std::string& value);

// A TCP port of 127.0.0.1 that nothing listens on now (the system's pick, then released, so
// another program may take it first), or a failure saying why.
common::Status pick_free_port(int& port);

// The last max_lines lines of text (all of it when it has no more), each ending in a line feed.
std::string last_lines(const std::string& text, size_t max_lines);

// The last max_lines lines of the regular file at path (as last_lines gives them), read from its
// end: at most max_bytes are read however long the file is. "" when it cannot be read or is empty.
std::string last_lines_of_file(const std::string& path, size_t max_lines, size_t max_bytes);

}  // namespace launch
