// The child process helper with the shell as its child: statuses, captured output (through pipes
// and files), closed descriptors, limits, working directory, timeouts.
#include "testsupport/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace test_support {
namespace {

// One row of the table: a script for sh -c, the options it starts with, and the status and outputs
// expected.
struct ShellCase {
  const char* name;
  std::string script;
  ChildOptions options;
  int status;
  std::string out;
  std::string err;
};

ChildOptions closing(const char* descriptors) {
  ChildOptions options;
  options.closed = descriptors;
  return options;
}

ChildOptions descriptor_limits(int soft, int hard) {
  ChildOptions options;
  options.soft_descriptor_limit = soft;
  options.hard_descriptor_limit = hard;
  return options;
}

ChildOptions file_size_limit(long bytes) {
  ChildOptions options;
  options.file_size_limit = bytes;
  return options;
}

TEST(ChildProcessTest, StatusAndOutputOfAShell) {
  // $$ is the shell's own process id, so /proc/$$/fd shows the shell's descriptors. With all three
  // closed nothing can be printed, so exit 4 carries the result. ulimit -f counts blocks of 512
  // bytes here: 1 << 20 bytes give 2048.
  const ShellCase cases[] = {
      {"exit_status", "echo out; echo err >&2; exit 3", {}, 3, "out\n", "err\n"},
      {"signal", "echo before; kill -TERM $$", {}, 128 + SIGTERM, "before\n", ""},
      {"stdin_is_empty", "cat; echo end", {}, 0, "end\n", ""},
      {"stdout_closed", "test -e /proc/$$/fd/1 || echo closed >&2", closing("1"), 0, "",
       "closed\n"},
      {"all_closed", "test -e /proc/$$/fd/0 || test -e /proc/$$/fd/2 || exit 4", closing("012"), 4,
       "", ""},
      {"descriptor_limits", "ulimit -Sn; ulimit -Hn", descriptor_limits(30, 40), 0, "30\n40\n", ""},
      {"hard_limit_defaults_to_soft", "ulimit -Hn", descriptor_limits(30, -1), 0, "30\n", ""},
      {"file_size_limit", "ulimit -f", file_size_limit(1 << 20), 0, "2048\n", ""},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child;
    ASSERT_TRUE(child.start({"sh", "-c", c.script}, c.options));
    EXPECT_EQ(child.wait(), c.status);
    // The child is already reaped, so this answer comes from the stored status and not from
    // waitpid.
    EXPECT_EQ(child.wait(), c.status) << "the same status again";
    EXPECT_EQ(child.pid(), -1);
    EXPECT_EQ(child.standard_output(), c.out);
    EXPECT_EQ(child.standard_error(), c.err);
  }
}

TEST(ChildProcessTest, FilesAndWorkingDirectory) {
  TempDir dir;
  ChildProcess child;
  ChildOptions options;
  options.directory = dir.path();
  options.stdout_path = dir.file("out");
  options.stderr_path = dir.file("err");
  ASSERT_TRUE(child.start({"sh", "-c", "pwd -P; echo err >&2"}, options));
  EXPECT_EQ(child.wait(), 0);
  // pwd -P prints the path with symbolic links resolved, so the expected path is made canonical
  // too, in case the temporary directory lies behind a link.
  const std::string here = std::filesystem::canonical(dir.path()).string() + "\n";
  EXPECT_EQ(read_file(dir.file("out")), here);
  EXPECT_EQ(child.standard_output(), here);
  EXPECT_EQ(child.standard_error(), "err\n");
}

// Both amounts exceed the 65536 bytes a Linux pipe holds by default, so the child would block in
// its writes and never end if wait() did not read both pipes.
TEST(ChildProcessTest, MuchOutputDoesNotBlockTheWait) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"sh", "-c", "head -c 1000000 /dev/zero; head -c 300000 /dev/zero >&2"}));
  ASSERT_EQ(child.wait(), 0);
  EXPECT_EQ(child.standard_output().size(), 1000000u);
  EXPECT_EQ(child.standard_error().size(), 300000u);
}

TEST(ChildProcessTest, LinesAsTheyCome) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"sh", "-c", "echo one; echo two; printf part"}));
  EXPECT_EQ(child.read_stdout_line(), "one");
  EXPECT_EQ(child.read_stdout_line(), "two");
  EXPECT_EQ(child.wait(), 0);
  // The pipe ends without another LF, so the call returns "" but leaves "part" in the text, where
  // standard_output() finds it.
  EXPECT_EQ(child.read_stdout_line(), "") << "a last line without LF is not a line";
  EXPECT_EQ(child.standard_output(), "part");
}

TEST(ChildProcessTest, WaitRunsOutAndKillEnds) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"sleep", "30"}));
  EXPECT_EQ(child.wait(20), -1);
  EXPECT_GT(child.pid(), 0) << "still running";
  // The pipe is open but silent, so this returns because its 20 ms run out, not because the output
  // ended.
  EXPECT_EQ(child.read_stdout_line(20), "");
  child.kill();
  // kill() has already reaped the child; wait() returns the status it noted, 137.
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
}

TEST(ChildProcessTest, AProgramThatCannotRunExitsWith127) {
  TempDir dir;
  ChildProcess child;
  // start() is true because the fork worked; execv fails later, in the child, and shows only as
  // the status.
  ASSERT_TRUE(child.start({dir.file("absent")}));
  EXPECT_EQ(child.wait(), 127);
  ChildProcess unstarted;
  EXPECT_EQ(unstarted.wait(), -1);
  ChildProcess no_directory;
  ChildOptions options;
  options.directory = dir.file("absent");
  // Here chdir fails before execv is reached, hence 126 although the program itself could run.
  ASSERT_TRUE(no_directory.start({"true"}, options));
  EXPECT_EQ(no_directory.wait(), 126);
}

}  // namespace
}  // namespace test_support
