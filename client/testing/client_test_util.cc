/*
 * Gives client tests a running server to connect to, sockets that refuse or stall a connection,
 * and a repeating alarm signal. A fixture test calls one of the start functions first; connect
 * then picks Unix or TCP by whether the server reports a socket path. The fixture's socket paths
 * go into a process-wide list that an exit handler unlinks. The alarm counters are process-wide
 * too, because a plain signal handler has no object to reach.
 */
#include "client/testing/client_test_util.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/dbclient.h"

namespace {

std::vector<std::string>& temp_files() {
  static std::vector<std::string> files;
  // The vector is constructed before atexit registers the handler, and exit work runs in reverse
  // order, so the handler still finds the vector alive. The static flag keeps the registration to
  // one.
  static bool registered = [] {
    atexit([] {
      for (const std::string& path : temp_files()) unlink(path.c_str());
    });
    return true;
  }();
  (void)registered;
  return files;
}

std::atomic<int> alarms{0};  // lock-free, so the handler may touch it
volatile std::sig_atomic_t alarmed = 0;
void count_alarm(int) {
  ++alarms;
  alarmed = 1;
}

}  // namespace

void remove_at_exit(const std::string& path) { temp_files().push_back(path); }

void ClientTest::start_unix(const testserver::ServerScript& script) {
  std::string path = testserver::unique_socket_path("client");
  remove_at_exit(path);  // a death test's child leaves without stopping its server
  ASSERT_TRUE(server_.start_unix(path, script).ok()) << server_.error();
}

void ClientTest::start_tcp(const testserver::ServerScript& script) {
  ASSERT_TRUE(server_.start_tcp(0, script).ok()) << server_.error();
}

int ClientTest::connect() {
  if (!server_.unix_path().empty()) {
    return connect_database(server_.unix_path().c_str(), "127.0.0.1", 0);
  }
  return connect_database(nullptr, "127.0.0.1", server_.port());
}

int refusing_port() {
  int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // closed by the exit
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
  // back.
  bind(holder, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

FullBacklog::FullBacklog() : path_(testserver::unique_socket_path("full")) {
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 0) != 0) {
    return;
  }
  // Connecting without blocking makes a full queue show as an immediate failure instead of a hang.
  // The socket that failed is kept in queued_ as well, so the destructor closes it.
  for (int i = 0; i < 100 && !full_; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    queued_.push_back(fd);
    full_ = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
  }
}

FullBacklog::~FullBacklog() {
  for (int fd : queued_) close(fd);
  if (accepted_ >= 0) close(accepted_);
  close(listener_);
  unlink(path_.c_str());
}

void FullBacklog::accept_one() { accepted_ = accept(listener_, nullptr, nullptr); }

bool all_zero(const char* buffer, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (buffer[i] != 0) return false;
  }
  return true;
}

AlarmEvery5ms::AlarmEvery5ms() {
  alarms = 0;
  alarmed = 0;
  struct sigaction action {};
  action.sa_handler = count_alarm;
  sigaction(SIGALRM, &action, &previous_);
  itimerval every_5ms{{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &every_5ms, nullptr);
}

AlarmEvery5ms::~AlarmEvery5ms() {
  // The timer goes first: an alarm after the old handler is back would reach that handler, and
  // SIGALRM's default action ends the process.
  stop();
  sigaction(SIGALRM, &previous_, nullptr);
}

void AlarmEvery5ms::stop() {
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
}

int AlarmEvery5ms::count() { return alarms; }

const volatile std::sig_atomic_t* AlarmEvery5ms::stop_flag() { return &alarmed; }
