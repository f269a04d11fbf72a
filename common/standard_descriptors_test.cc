#include "common/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace common {

namespace {

// What a child process found on one of descriptors 0 to 2 after the call.
struct Found {
  bool open = false;
  bool is_dev_null = false;
  bool unchanged = false;  // still the file it was before the call
  int access_mode = -1;    // O_RDONLY, O_WRONLY or O_RDWR
};

struct Result {
  bool returned = false;
  Found fds[3];
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Closes the descriptors of 0..2 named in `closed` in a child process, calls the function there and
// reports what each descriptor then is.
Result run_in_child(const std::string& closed) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  pid_t pid = fork();
  if (pid == 0) {
    struct stat dev_null, before[3];
    stat("/dev/null", &dev_null);
    for (int fd = 0; fd <= 2; ++fd) {
      fstat(fd, &before[fd]);
      if (closed.find(static_cast<char>('0' + fd)) != std::string::npos) close(fd);
    }
    Result result;
    result.returned = ensure_standard_descriptors();
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat now;
      int flags = fcntl(fd, F_GETFL);
      Found& found = result.fds[fd];
      found.open = flags != -1 && fstat(fd, &now) == 0;
      if (!found.open) continue;
      found.is_dev_null = S_ISCHR(now.st_mode) && now.st_rdev == dev_null.st_rdev;
      found.unchanged = same_file(now, before[fd]);
      found.access_mode = flags & O_ACCMODE;
    }
    ssize_t written = write(report[1], &result, sizeof result);
    _exit(written == sizeof result ? 0 : 1);
  }
  close(report[1]);
  Result result;
  EXPECT_EQ(read(report[0], &result, sizeof result), static_cast<ssize_t>(sizeof result));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return result;
}

TEST(EnsureStandardDescriptors, OpensDevNullOnClosedOnesAndLeavesOpenOnesAlone) {
  // Standard input of the test is replaced by a pipe so that an untouched descriptor can be told
  // from a fresh /dev/null.
  for (const std::string closed : {"", "0", "1", "2", "01", "02", "12", "012"}) {
    SCOPED_TRACE("closed: {" + closed + "}");
    int saved_input = dup(0);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    dup2(input[0], 0);
    close(input[0]);
    Result result = run_in_child(closed);
    dup2(saved_input, 0);
    close(saved_input);
    close(input[1]);
    EXPECT_TRUE(result.returned);
    for (int fd = 0; fd <= 2; ++fd) {
      SCOPED_TRACE("descriptor " + std::to_string(fd));
      const Found& found = result.fds[fd];
      ASSERT_TRUE(found.open);
      if (closed.find(static_cast<char>('0' + fd)) != std::string::npos) {
        EXPECT_TRUE(found.is_dev_null);
        EXPECT_EQ(found.access_mode, fd == 0 ? O_RDONLY : O_WRONLY);
      } else {
        EXPECT_TRUE(found.unchanged);
        if (fd == 0) {
          EXPECT_FALSE(found.is_dev_null);
        }
      }
    }
  }
}

}  // namespace

}  // namespace common
