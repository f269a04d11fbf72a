#include "launch/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <vector>

#include "client/connection.h"
#include "common/error_text.h"
#include "common/result.h"
#include "launch/command_words.h"
#include "launch/private_directory.h"

namespace launch {

namespace {

// How often a starting server's socket is tried at least: a refserver accepts within a few
// milliseconds of its start, and a try costs a few microseconds. It is also tried whenever the
// server writes (a server says it listens, as refserver does) or closes its output.
constexpr auto READY_POLL = std::chrono::milliseconds(1);

// How much of the end of a server's output file is read for its tail.
constexpr size_t TAIL_BYTES = 64 * 1024;

// True when a Unix-domain stream socket at path accepts a connection. A full backlog (a connect
// that gives up at once) means that the server listens but takes no connection: not ready, since a
// case's connections would wait there.
bool socket_accepts(const std::string& path) {
  dbclient::ConnectOptions at_once;
  at_once.timeout_ms = 0;
  dbclient::Connection connection = dbclient::connect_unix(path, at_once);
  if (connection.fd >= 0) close(connection.fd);
  return connection.open();
}

// True when 127.0.0.1 accepts a TCP connection on port (a handshake not done at once is not).
bool port_accepts(int port) {
  dbclient::ConnectOptions at_once;
  at_once.timeout_ms = 0;
  in_addr loopback{};
  loopback.s_addr = htonl(INADDR_LOOPBACK);
  dbclient::Connection connection = dbclient::connect_ipv4(loopback, port, at_once);
  if (connection.fd >= 0) close(connection.fd);
  return connection.open();
}

// Starts command with posix_spawn, whose vfork-like start costs the calling process no copy of
// its page tables and its other threads no copy-on-write faults: a command of plain words (see
// plain_command_words) as its own program, found in $PATH, and any other, or one whose program
// cannot be started so, by /bin/sh -c (which then says why, as it always would). Either way in its
// own process group (made before the command runs), with default handling of the signals the
// suite handles and an empty mask (the suite blocks some signals for its watcher thread),
// standard input from /dev/null, out and err as standard output and error, no other descriptor
// inherited. Returns the child's pid, or the failure "cannot start the server: TEXT".
common::Result<pid_t> spawn_server(const std::string& command, int out, int err) {
  auto failed = [](int error) {
    return common::Status::failure(common::system_error("cannot start the server", error), error);
  };
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = posix_spawn_file_actions_init(&actions)) return failed(error);
  if (int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return failed(error);
  }
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGQUIT, SIGHUP}) {
    sigaddset(&defaults, signal_number);
  }
  sigemptyset(&empty);
  int error = posix_spawnattr_setflags(
      &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &empty);
  if (error == 0) {
    error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  std::vector<std::string> words = plain_command_words(command);
  // Without $PATH the shell would search its own default list; leave that to it.
  if (error == 0 && !words.empty() && std::getenv("PATH") != nullptr) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  }
  if (error == 0 && pid < 0) {
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(command.c_str()), nullptr};
    error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return failed(error);
  return pid;
}

// Closes each descriptor of fds that is open.
void close_all(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace

std::string substitute_socket(const std::string& command_template, const std::string& socket_path) {
  return substitute(command_template, SOCKET_PLACEHOLDER, socket_path);
}

common::Status pick_free_port(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return common::Status::failure(common::system_error("cannot pick a free port"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bool picked = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  int error = errno;
  close(fd);
  if (!picked)
    return common::Status::failure(common::system_error("cannot pick a free port", error));
  port = ntohs(address.sin_port);
  return common::Status();
}

std::string substitute(const std::string& command_template, const std::string& placeholder,
                       const std::string& value) {
  std::string command;
  size_t start = 0;
  for (;;) {
    size_t found = command_template.find(placeholder, start);
    if (found == std::string::npos) break;
    command.append(command_template, start, found - start);
    command += value;
    start = found + placeholder.size();
  }
  command.append(command_template, start, std::string::npos);
  return command;
}

std::string last_lines(const std::string& text, size_t max_lines) {
  if (text.empty()) return "";
  std::string whole = text.back() == '\n' ? text : text + "\n";
  size_t begin = whole.size() - 1;  // the final line feed
  size_t lines = 0;
  while (begin > 0 && lines < max_lines) {
    --begin;
    if (whole[begin] == '\n' && ++lines == max_lines) {
      ++begin;
      break;
    }
  }
  return whole.substr(begin);
}

std::string last_lines_of_file(const std::string& path, size_t max_lines, size_t max_bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  struct stat info;
  std::string tail;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // Blocks from the end backwards, until the tail holds max_lines line feeds before its last
    // byte, the start of the file is reached, or max_bytes are read.
    off_t end = info.st_size;
    size_t feeds = 0;
    char buffer[8192];
    while (end > 0 && tail.size() < max_bytes && feeds < max_lines) {
      size_t want = std::min({sizeof buffer, static_cast<size_t>(end), max_bytes - tail.size()});
      ssize_t got = pread(fd, buffer, want, end - static_cast<off_t>(want));
      if (got < 0 && errno == EINTR) continue;
      if (got != static_cast<ssize_t>(want)) break;
      for (size_t i = 0; i < want; ++i) feeds += buffer[i] == '\n' ? 1 : 0;
      if (tail.empty() && buffer[want - 1] == '\n') --feeds;  // the last line's own line feed
      tail.insert(0, buffer, want);
      end -= static_cast<off_t>(want);
    }
  }
  close(fd);
  return last_lines(tail, max_lines);
}

ServerProcess::~ServerProcess() {
  if (!stopped_) stop(0);
  if (!directory_.empty()) {
    remove_tree(directory_);
    registry_.unregister_directory(directory_);
  }
}

common::Status ServerProcess::start(const std::string& command_template, size_t output_limit) {
  output_limit_ = output_limit;
  common::Status started = common::Status::failure("the run is stopping");
  registry_.register_start([&](ServerRegistry::Entry& entry) {
    common::Result<std::string> made =
        make_private_directory(directory_prefix_, "temporary directory");
    if (!made.ok()) {
      started = made.status();
      return false;
    }
    directory_ = entry.directory = *made;
    socket_path_ = directory_ + "/server.sock";
    std::string command = substitute_socket(command_template, socket_path_);
    if (command.find(PORT_PLACEHOLDER) != std::string::npos) {
      common::Status picked = pick_free_port(port_);
      if (!picked.ok()) {
        started = picked;
        return false;
      }
      command = substitute(command, PORT_PLACEHOLDER, std::to_string(port_));
    }
    // Pipes for standard output, standard error and the capture thread's wake-up; [0] reads.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    for (auto& ends : pipes) {
      if (pipe2(ends, O_CLOEXEC) != 0) {
        started =
            common::Status::failure(common::system_error("cannot make a pipe for the server"));
        for (auto& made : pipes) close_all({made[0], made[1]});
        return false;
      }
    }
    adopt_orphaned_descendants();
    common::Result<pid_t> spawned = spawn_server(command, pipes[0][1], pipes[1][1]);
    if (!spawned.ok()) {
      started = spawned.status();
      for (auto& made : pipes) close_all({made[0], made[1]});
      return false;
    }
    group_.leader = entry.leader = *spawned;
    close_all({pipes[0][1], pipes[1][1]});
    wake_read_ = pipes[2][0];
    wake_write_ = pipes[2][1];
    // The output files are made here, not by the capture thread, so that they exist once the
    // start is registered: a stop_all that removes the directory meanwhile finds them all.
    int out_file =
        open((directory_ + "/server.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err_file =
        open((directory_ + "/server.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    capture_ = std::thread([this, out = pipes[0][0], err = pipes[1][0], wake = pipes[2][0],
                            out_file, err_file] { capture(out, err, wake, out_file, err_file); });
    started = common::Status();
    return true;
  });
  return started;
}

// Copies the two pipes into out_file and err_file (server.out and server.err; -1: not kept), each
// up to output_limit_ bytes, until both have ended or a byte on wake_fd asks it to take what is
// left and end. Closes the two pipes and the two files; the wake pipe stays open for stop(),
// whose byte must find a reader.
void ServerProcess::capture(int out_fd, int err_fd, int wake_fd, int out_file, int err_file) {
  int files[2] = {out_file, err_file};
  int sources[2] = {out_fd, err_fd};
  size_t kept[2] = {0, 0};
  // Rounds left once asked to end: a descendant that keeps writing cannot hold the thread.
  int draining_rounds = 64;
  bool draining = false;
  char buffer[65536];
  while (sources[0] >= 0 || sources[1] >= 0) {
    pollfd fds[3] = {{sources[0], POLLIN, 0}, {sources[1], POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int ready = poll(fds, draining ? 2 : 3, draining ? 0 : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (draining && --draining_rounds == 0)) break;  // drained, or enough
    if (fds[2].revents != 0) draining = true;
    for (int i = 0; i < 2; ++i) {
      if (sources[i] < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(sources[i], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      note_output();
      if (got <= 0) {
        close(sources[i]);
        sources[i] = -1;
        continue;
      }
      size_t keep = std::min(static_cast<size_t>(got), output_limit_ - kept[i]);
      if (keep < static_cast<size_t>(got)) cut_[i] = true;
      if (keep > 0 && files[i] >= 0 &&
          write(files[i], buffer, keep) == static_cast<ssize_t>(keep)) {
        kept[i] += keep;
      }
    }
  }
  close_all({sources[0], sources[1], files[0], files[1]});
}

void ServerProcess::note_output() {
  std::lock_guard<std::mutex> lock(output_mutex_);
  ++output_events_;
  output_arrived_.notify_all();
}

common::Status ServerProcess::wait_until_ready(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Output counted before the try: what comes after a failed try ends the wait below at once.
    uint64_t events_seen;
    {
      std::lock_guard<std::mutex> lock(output_mutex_);
      events_seen = output_events_;
    }
    if (port_ > 0 ? port_accepts(port_) : socket_accepts(socket_path_)) return common::Status();
    if (has_exited()) {
      return common::Status::failure("the server ended (" + exit_description() +
                                     ") before its socket accepted connections");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return common::Status::failure(
          std::string("the server's ") + (port_ > 0 ? "port" : "socket") +
          " did not accept connections within " + std::to_string(timeout_ms) + " ms");
    }
    std::unique_lock<std::mutex> lock(output_mutex_);
    output_arrived_.wait_for(lock, READY_POLL, [&] { return output_events_ != events_seen; });
  }
}

bool ServerProcess::has_exited() { return group_.leader > 0 && poll_leader(group_); }

std::string ServerProcess::exit_description() const { return describe_wait_status(group_.status); }

void ServerProcess::stop(int grace_ms) {
  stopped_ = true;
  if (group_.leader > 0) {
    std::vector<ProcessGroup> groups{group_};
    end_process_groups(groups, grace_ms);
    group_ = groups[0];
    registry_.unregister(group_.leader);
  }
  if (capture_.joinable()) {
    // A descendant outside the group may hold the pipes open: the thread takes what is there and
    // ends all the same.
    char wake = 1;
    if (write(wake_write_, &wake, 1) < 0) {
    }  // a full or broken pipe: the thread is awake or gone
    capture_.join();
  }
  close_all({wake_read_, wake_write_});
  wake_read_ = wake_write_ = -1;
}

void ServerProcess::kill_group() {
  if (group_.leader <= 0) return;
  kill(-group_.leader, SIGKILL);
  if (!group_.reaped) kill(group_.leader, SIGKILL);  // also a leader that left its group
}

std::string ServerProcess::output_tail(size_t max_lines, bool ready) const {
  if (directory_.empty()) return "";
  const char* names[2] = {"standard output", "standard error"};
  const char* files[2] = {"/server.out", "/server.err"};
  std::string tails[2];
  for (int i = 0; i < 2; ++i) {
    tails[i] = last_lines_of_file(directory_ + files[i], max_lines, TAIL_BYTES);
  }
  struct stat out_info;
  bool lone_ready_line = ready && tails[1].empty() && !cut_[0] &&
                         stat((directory_ + files[0]).c_str(), &out_info) == 0 &&
                         static_cast<size_t>(out_info.st_size) == tails[0].size() &&
                         tails[0].find('\n') == tails[0].size() - 1;
  if (lone_ready_line) return "";
  std::string shown;
  for (int i = 0; i < 2; ++i) {
    std::string& tail = tails[i];
    if (cut_[i]) {
      tail += "(cut: the server wrote more than " + std::to_string(output_limit_) +
              " bytes here; the rest was dropped)\n";
    }
    if (!tail.empty()) shown += std::string("server ") + names[i] + " (last lines):\n" + tail;
  }
  return shown;
}

}  // namespace launch
