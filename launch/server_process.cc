#include "launch/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/whole_file.h"

namespace {

// How often a starting server's socket is tried.
constexpr int READY_POLL_MS = 10;

// Where the private directories go: $TMPDIR when it is a short path of plain characters (so that
// the socket path needs no quoting in a shell command and fits a socket address), else /tmp.
std::string temporary_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir != '/' || std::strlen(tmpdir) > 60) return "/tmp";
  for (const char* c = tmpdir; *c != '\0'; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                 *c == '/' || *c == '.' || *c == '_' || *c == '-';
    if (!plain) return "/tmp";
  }
  return tmpdir;
}

// The file's content; "" when it cannot be read (a server that never started wrote nothing).
std::string file_content(const std::string& path) {
  std::string content, ignored;
  read_whole_file(path, content, ignored);
  return content;
}

// True when a Unix-domain stream socket at path accepts a connection (or has a full backlog,
// which also means it listens).
bool socket_accepts(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  bool accepts = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return accepts;
}

// Runs in the child between fork and exec, so it makes only async-signal-safe calls: its own
// process group, default signal handling and an empty mask (the suite blocks some signals for its
// watcher thread), the three standard descriptors, nothing else inherited.
[[noreturn]] void exec_in_child(const char* command, const char* out_path, const char* err_path,
                                int descriptor_limit) {
  setpgid(0, 0);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGQUIT, SIGHUP}) {
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  int in = open("/dev/null", O_RDONLY);
  int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < descriptor_limit; ++fd) close(fd);
  }
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

std::string substitute_socket(const std::string& command_template, const std::string& socket_path) {
  std::string command;
  const std::string placeholder = SOCKET_PLACEHOLDER;
  size_t start = 0;
  for (;;) {
    size_t found = command_template.find(placeholder, start);
    if (found == std::string::npos) break;
    command.append(command_template, start, found - start);
    command += socket_path;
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

ServerProcess::~ServerProcess() {
  if (!stopped_) stop(0);
  if (!directory_.empty()) {
    remove_tree(directory_);
    registry_.unregister_directory(directory_);
  }
}

bool ServerProcess::start(const std::string& command_template, std::string& error) {
  return registry_.register_start([&](ServerRegistry::Entry& entry) {
    std::string pattern = temporary_root() + "/" + directory_prefix_ + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error =
          "cannot make a temporary directory in " + temporary_root() + ": " + std::strerror(errno);
      return false;
    }
    directory_ = entry.directory = pattern;
    socket_path_ = directory_ + "/server.sock";
    std::string command = substitute_socket(command_template, socket_path_);
    std::string out_path = directory_ + "/server.out";
    std::string err_path = directory_ + "/server.err";
    rlimit limit{};
    int descriptor_limit = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      descriptor_limit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }
    adopt_orphaned_descendants();
    pid_t pid = fork();
    if (pid < 0) {
      error = std::string("cannot start the server: ") + std::strerror(errno);
      return false;
    }
    if (pid == 0)
      exec_in_child(command.c_str(), out_path.c_str(), err_path.c_str(), descriptor_limit);
    setpgid(pid, pid);  // also here, so that the group exists before anyone signals it
    group_.leader = entry.leader = pid;
    return true;
  });
}

bool ServerProcess::wait_until_ready(int timeout_ms, std::string& error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (socket_accepts(socket_path_)) return true;
    if (has_exited()) {
      error =
          "the server ended (" + exit_description() + ") before its socket accepted connections";
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "the server's socket did not accept connections within " +
              std::to_string(timeout_ms) + " ms";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(READY_POLL_MS));
  }
}

bool ServerProcess::has_exited() { return group_.leader > 0 && poll_leader(group_); }

std::string ServerProcess::exit_description() const { return describe_wait_status(group_.status); }

void ServerProcess::stop(int grace_ms) {
  stopped_ = true;
  if (group_.leader <= 0) return;
  std::vector<ProcessGroup> groups{group_};
  end_process_groups(groups, grace_ms);
  group_ = groups[0];
  registry_.unregister(group_.leader);
}

std::string ServerProcess::standard_output() const {
  return directory_.empty() ? "" : file_content(directory_ + "/server.out");
}

std::string ServerProcess::standard_error() const {
  return directory_.empty() ? "" : file_content(directory_ + "/server.err");
}
