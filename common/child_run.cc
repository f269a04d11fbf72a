/*
 * Runs a program in a forked child and reduces its end to one number. Between fork and execv the
 * child applies the working directory, the file size limit and descriptors 0 to 2. A failed chdir,
 * setrlimit or open ends it with 126 and a failed execv with 127, so the parent learns of these
 * only through wait_child.
 */
#include "common/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

// In the child: puts path (or /dev/null) on fd, or closes fd when closed names it.
void set_descriptor(int fd, const ChildRun& run, const std::string& path) {
  if (run.closed.find(static_cast<char>('0' + fd)) != std::string::npos) {
    close(fd);
    return;
  }
  const char* target = path.empty() ? "/dev/null" : path.c_str();
  int flags = fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  int opened = open(target, flags, 0666);
  if (opened < 0) _exit(126);
  // When fd was the lowest free number, open has returned fd itself, and closing it here would
  // undo the redirection.
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace

pid_t start_child(const ChildRun& run) {
  std::vector<char*> argv;
  for (const std::string& arg : run.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
  if (run.file_size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(run.file_size_limit),
                 static_cast<rlim_t>(run.file_size_limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  // This follows chdir, so relative output paths are resolved in run.directory.
  set_descriptor(0, run, "");
  set_descriptor(1, run, run.stdout_path);
  set_descriptor(2, run, run.stderr_path);
  execv(argv[0], argv.data());
  _exit(127);
}

int wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_child(const ChildRun& run) {
  pid_t pid = start_child(run);
  return pid < 0 ? -1 : wait_child(pid);
}

std::string file_content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}
