/*
 * Sets up a throwaway PostgreSQL cluster: the constructor finds the server programs, settles which
 * user runs them, then runs initdb and pg_ctl start, leaving at the first step that fails with the
 * reason in problem_. These programs go through run(), which switches to uid_ and gid_ in the
 * child, so both must be set before its first call. The destructor and postmaster_pid() act only
 * when started_ says that pg_ctl succeeded.
 */
#include "refserver/testing/pg_test_cluster.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/error_text.h"
#include "testsupport/file_text.h"

namespace test_support {
namespace {

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The bin directory of the newest PostgreSQL under /usr/lib/postgresql that has initdb, or "".
std::string find_bin_dir() {
  // A non-empty value ends the search without a look inside the directory; the constructor tests
  // for the programs itself.
  const char* configured = std::getenv("REFSERVER_PG_BIN");
  if (configured != nullptr && *configured != '\0') return configured;
  static constexpr const char* ROOT = "/usr/lib/postgresql";
  DIR* dir = opendir(ROOT);
  if (dir == nullptr) return "";
  std::string best;
  long best_version = -1;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long version = std::strtol(entry->d_name, &end, 10);
    const std::string bin = std::string(ROOT) + "/" + entry->d_name + "/bin";
    // The whole name must be a number: "15" leaves end at the NUL, while "9.6" stops at the dot
    // and is passed over. Comparing numbers ranks 10 above 9, which comparing text would not.
    if (end != entry->d_name && *end == '\0' && version > best_version &&
        is_executable(bin + "/initdb")) {
      best_version = version;
      best = bin;
    }
  }
  closedir(dir);
  return best;
}

}  // namespace

PgTestCluster::PgTestCluster(const std::string& extra_options) {
  bin_dir_ = find_bin_dir();
  if (bin_dir_.empty() || !is_executable(bin_dir_ + "/initdb") ||
      !is_executable(bin_dir_ + "/pg_ctl")) {
    binaries_missing_ = true;
    problem_ =
        "PostgreSQL server programs (initdb, pg_ctl) not found under /usr/lib/postgresql "
        "or $REFSERVER_PG_BIN; install the Debian package postgresql";
    return;
  }
  if (geteuid() == 0) {
    const passwd* user = getpwnam("postgres");
    if (user == nullptr) {
      binaries_missing_ = true;
      problem_ = "running as root and there is no user postgres to run the PostgreSQL server as";
      return;
    }
    // Without root both ids stay -1, which run() takes as keeping the current user.
    uid_ = static_cast<int>(user->pw_uid);
    gid_ = static_cast<int>(user->pw_gid);
    // initdb, running as postgres, has to create the data directory in here, so the owner changes
    // before the first run().
    if (chown(dir_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      problem_ = "cannot give " + dir_.path() + " to user postgres: " + common::error_text(errno);
      return;
    }
  }
  data_dir_ = dir_.file("data");
  // 1 MB WAL segments: a new cluster writes 28 MB (41 with the default 16 MB segments), for each
  // of the tests that start one.
  const common::Status initialized =
      run({bin_dir_ + "/initdb", "-D", data_dir_, "-A", "trust", "-U", "postgres", "-E", "UTF8",
           "--locale=C", "--no-sync", "--wal-segsize=1"});
  if (!initialized.ok()) {
    problem_ = initialized.message();
    return;
  }
  // Only the socket in our directory, no TCP; small and unsafe-but-fast settings for tests.
  const std::string server_options = "-k " + dir_.path() +
                                     " -c listen_addresses='' -c fsync=off -c shared_buffers=16MB"
                                     " -c max_connections=40" +
                                     (extra_options.empty() ? "" : " " + extra_options);
  // With -w, pg_ctl returns once the server accepts connections or 60 seconds (-t) have passed, so
  // a test can connect right after construction.
  const common::Status running =
      run({bin_dir_ + "/pg_ctl", "-D", data_dir_, "-l", dir_.file("server.log"), "-w", "-t", "60",
           "-s", "-o", server_options, "start"});
  started_ = running.ok();
  // The server's own messages go to the -l file, not to the output run() captures, so the problem
  // text joins both.
  if (!started_) problem_ = running.message() + read_file(dir_.file("server.log"));
}

PgTestCluster::~PgTestCluster() {
  // An immediate stop skips the shutdown checkpoint, no loss for data about to be deleted. Waiting
  // for it matters: dir_ is destroyed after this body, when the server must no longer use its
  // files.
  if (started_) {
    (void)run({bin_dir_ + "/pg_ctl", "-D", data_dir_, "-m", "immediate", "-w", "-s", "stop"});
  }
}

std::string PgTestCluster::conninfo() const {
  return "host=" + dir_.path() + " dbname=postgres user=postgres";
}

common::Status PgTestCluster::run(const std::vector<std::string>& argv) const {
  const std::string output_path = dir_.file("command.out");
  // Built before fork() so that the child need not allocate; the pointers borrow the strings of
  // argv, and execv() needs the closing null.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The order is fixed: after setuid() gives up root, the process may no longer change its
    // groups.
    if (gid_ >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(gid_)) != 0 ||
                      setuid(static_cast<uid_t>(uid_)) != 0)) {
      _exit(126);
    }
    // Opened after the change of user, so postgres owns the file and later runs can truncate it.
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      close(out);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    execv(args[0], args.data());
    // Reached only when execv() fails; _exit() keeps the child from flushing stdio buffers or
    // running exit handlers copied from the test process.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    // This is the raw wait status, not the exit code: on Linux the 127 above shows as 127 * 256 =
    // 32512.
    return common::Status::failure(argv[0] + " failed (status " + std::to_string(status) +
                                   "): " + read_file(output_path));
  }
  return common::Status();
}

int PgTestCluster::postmaster_pid() const {
  if (!started_) return -1;
  const std::string text = read_file(data_dir_ + "/postmaster.pid");
  // Empty text gives 0 and so -1.
  const int pid = std::atoi(text.c_str());  // its first line
  return pid > 0 ? pid : -1;
}

}  // namespace test_support
