// noisolation-server as tests start it: `-s PATH`, a start-up line, a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "refserver/testing/raw_client.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::RawClient;
using test_support::TempDir;

TEST(NoIsolationProcessTest, ServesOnASocketWithoutIsolationAndStopsOnSigterm) {
  TempDir dir;
  const std::string socket = dir.file("ni.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({NO_ISOLATION_SERVER_PATH, "-s", socket}));
  // Waits for the start-up line, which the server prints after it has opened its listener, so the
  // connections below do not race with its start.
  const std::string line = server.read_stdout_line();
  // rfind with position 0 is a prefix test; the rest of the line holds a database path that the
  // test does not know.
  EXPECT_EQ(line.rfind("noisolation-server: listening on " + socket + " (database ", 0), 0u)
      << line;
  RawClient writer;
  RawClient reader;
  ASSERT_TRUE(writer.connect_unix(socket));
  ASSERT_TRUE(reader.connect_unix(socket));
  EXPECT_EQ(writer.exchange("create table t (a int)"), "OK\n");
  EXPECT_EQ(writer.exchange("begin"), "OK\n");
  EXPECT_EQ(writer.exchange("insert into t values (1)"), "OK\n");
  // The reader sees the row although the writer has sent `begin` and no `commit`: the insert took
  // effect at once.
  EXPECT_EQ(reader.exchange("select a from t"), "a\n1\n");
  EXPECT_EQ(writer.exchange("rollback"), "OK\n");
  // Still one row, as the `rollback` was answered OK but undid nothing.
  EXPECT_EQ(reader.exchange("select count(*) as n from t"), "n\n1\n");
  server.send_signal(SIGTERM);
  // The handled SIGTERM ends in an ordinary return of 0, not in death by signal.
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_error(), "");
}

TEST(NoIsolationProcessTest, HelpVersionAndABadCommandLine) {
  ChildProcess help;
  ASSERT_TRUE(help.start({NO_ISOLATION_SERVER_PATH, "--help"}));
  EXPECT_EQ(help.wait(), 0);
  EXPECT_EQ(help.standard_output().rfind("Usage: noisolation-server [-s SOCKET_PATH", 0), 0u);

  ChildProcess version;
  ASSERT_TRUE(version.start({NO_ISOLATION_SERVER_PATH, "--version"}));
  EXPECT_EQ(version.wait(), 0);
  EXPECT_EQ(version.standard_output(),
            std::string("noisolation-server ") + NO_ISOLATION_VERSION + "\n");

  ChildProcess bad;
  ASSERT_TRUE(bad.start({NO_ISOLATION_SERVER_PATH, "--frobnicate"}));
  // A usage error exits with 2, where a failed start would give 1.
  EXPECT_EQ(bad.wait(), 2);
  EXPECT_EQ(bad.standard_error(),
            "noisolation-server: unknown option '--frobnicate' (see noisolation-server --help)\n");
}

}  // namespace
