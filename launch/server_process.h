#pragma once
// ServerProcess: a fresh server (for one case, one run or one replay), started by `sh -c COMMAND`
// in a process group of its own, with {socket} in COMMAND replaced by a socket path in a private
// temporary directory that also holds the server's captured standard output and standard error.
//
//   ServerProcess server(registry);
//   if (!server.start("refserver -s {socket}", error) ||
//       !server.wait_until_ready(10000, error)) { ... report error and server.standard_error() }
//   ... run the case against server.socket_path() ...
//   if (server.has_exited()) { ... the server died during the case: server.exit_description() }
//   server.stop(5000);

#include <sys/types.h>

#include <string>
#include <utility>

#include "launch/process_group.h"
#include "launch/server_registry.h"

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

  // Makes the directory and starts the command (standard input from /dev/null, output into the
  // directory, no descriptor of this process but 0 to 2 inherited, default signal handling).
  // Returns false with error set when either fails. Call once.
  bool start(const std::string& command_template, std::string& error);

  // Waits until the socket accepts a connection (true), the server exits or timeout_ms passes
  // (false, with error saying which).
  bool wait_until_ready(int timeout_ms, std::string& error);

  // True once the command's shell has ended (then exit_description() says how).
  bool has_exited();
  std::string exit_description() const;

  // Ends the server's process group: SIGTERM, up to grace_ms for it to end, then SIGKILL.
  void stop(int grace_ms);

  const std::string& socket_path() const { return socket_path_; }
  std::string standard_output() const;
  std::string standard_error() const;

 private:
  ServerRegistry& registry_;
  std::string directory_prefix_;
  std::string directory_;
  std::string socket_path_;
  ProcessGroup group_;
  bool stopped_ = false;
};

// The placeholder in a --server command for the socket path of a fresh server.
constexpr const char* SOCKET_PLACEHOLDER = "{socket}";

// command_template with every {socket} replaced by socket_path.
std::string substitute_socket(const std::string& command_template, const std::string& socket_path);

// The last max_lines lines of text (all of it when it has no more), each ending in a line feed.
std::string last_lines(const std::string& text, size_t max_lines);
