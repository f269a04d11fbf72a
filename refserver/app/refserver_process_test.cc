// The refserver program as a user runs it: start-up line, clean stop on a signal, bad command
// lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "refserver/app/server_options.h"
#include "refserver/testing/raw_client.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace refserver {
namespace {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::RawClient;
using test_support::TempDir;

// Any failure of stat counts as absent, so a path whose parent directory is gone as well gives
// false.
bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Returns the database path from "refserver: listening on ADDRESS (database PATH)".
std::string database_of(const std::string& line, const std::string& address) {
  const std::string prefix = "refserver: listening on " + address + " (database ";
  // The prefix test comes first, so an empty line returns before back(), which needs a non-empty
  // string.
  if (line.rfind(prefix, 0) != 0 || line.back() != ')') return "";
  return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

// SIGHUP too (its terminal closed): the same clean stop, not the default death that leaves the
// socket and the scratch database behind.
TEST(RefserverProcessTest, StopsCleanlyOnEitherSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const std::string socket = dir.file("rs.sock");
    ChildProcess server;
    ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
    const std::string database = database_of(server.read_stdout_line(), socket);
    ASSERT_FALSE(database.empty());
    const std::string scratch = database.substr(0, database.rfind('/'));
    EXPECT_TRUE(exists(database));

    RawClient client;  // a client still connected, mid-transaction, when the server stops
    ASSERT_TRUE(client.connect_unix(socket));
    EXPECT_EQ(client.exchange("begin"), "OK\n");
    server.send_signal(signal_number);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(server.standard_error(), "");
    EXPECT_FALSE(exists(socket)) << "socket file left behind";
    EXPECT_FALSE(exists(scratch)) << "temporary database directory left behind";
    EXPECT_EQ(client.receive_reply(), "") << "the connection is closed";
  }
}

// Waits (at most ten seconds) until some connection holds the write lock of the database at
// `path`, seen as a failing `begin immediate` of a connection of our own.
bool wait_for_write_lock(const std::string& path) {
  sqlite3* db = nullptr;
  bool locked = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // This connection sets no busy timeout, so begin immediate reports SQLITE_BUSY at once instead
    // of waiting; the pace comes from the sleep, 1000 tries of 10 ms.
    for (int tries = 0; tries < 1000 && !locked; ++tries) {
      locked = sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_BUSY;
      if (!locked) {
        // The probe got the lock itself and must give it back: otherwise it would block the very
        // writer it waits for, and its next begin would fail for being inside a transaction, which
        // is not SQLITE_BUSY.
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        usleep(10'000);
      }
    }
  }
  // SQLite may hand out a handle even when opening fails, so the close runs on both paths; closing
  // a null handle does nothing.
  sqlite3_close_v2(db);
  return locked;
}

// The database is named with -d so that the test knows its path and can watch the lock from
// outside the server.
TEST(RefserverProcessTest, StopSignalInterruptsARunningStatement) {
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  const std::string database = dir.file("slow.db");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "-d", database}));
  ASSERT_FALSE(server.read_stdout_line().empty());
  RawClient client;
  ASSERT_TRUE(client.connect_unix(socket));
  ASSERT_EQ(client.exchange("create table t (n int)"), "OK\n");
  // A write of few but slow steps: it holds the write lock while it runs, for the statement's
  // whole time bound unless the signal stops it.
  ASSERT_TRUE(client.send_statement(
      "insert into t with recursive c(x) as (select 1 union all select x + 1 from c) "
      "select count(*) from c where instr(hex(zeroblob(500000 + x % 2)), 'x') = 0"));
  // The insert cannot finish by itself: the recursive query has no last row, and hex() yields
  // digits and capital letters, so 'x' is never found. Waiting for its lock makes sure that the
  // signal meets a running statement and not an idle server.
  ASSERT_TRUE(wait_for_write_lock(database));
  // Taken before the signal is sent, so the measured time covers the whole stop, from delivery to
  // the exit of the process.
  const auto signalled = std::chrono::steady_clock::now();
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  const auto took = std::chrono::steady_clock::now() - signalled;
  // The reply below shows the signal stopped the statement; without that, the statement would
  // run on to its four-second bound.
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(client.receive_reply(),
            "ERROR: statement stopped: the server is stopping (interrupted)\n");
  EXPECT_EQ(server.standard_error(), "");
}

// Connects clients until one is refused, then checks how that client is told and that the server
// recovers once the descriptors are free again.
TEST(RefserverProcessTest, ClientsBeyondTheDescriptorLimitAreToldSo) {
  const std::string served = "1\n1\n";
  const std::string no_session =
      "ERROR: no database session for this connection: the server is out of file descriptors "
      "(unable to open database file)\n";
  // Each client takes about three descriptors; three limits in a row meet every remainder, so
  // that some client finds room for its socket but not for its database files.
  bool told = false;
  for (const int limit : {30, 31, 32}) {
    TempDir dir;
    const std::string socket = dir.file("rs.sock");
    ChildProcess server;
    ChildOptions options;
    options.soft_descriptor_limit = limit;
    ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}, options));
    ASSERT_FALSE(server.read_stdout_line().empty());
    std::vector<std::unique_ptr<RawClient>> clients;
    std::string reply = served;
    // The loop ends at the first reply that is not the normal one. A connection needs at least one
    // descriptor in the server, so the bound of limit clients is not reached while all are served;
    // if it were, the reply check below would fail.
    while (reply == served && clients.size() < static_cast<std::size_t>(limit)) {
      // The vector keeps the earlier clients connected, and so their descriptors in use, while the
      // next one tries.
      clients.push_back(std::make_unique<RawClient>());
      ASSERT_TRUE(clients.back()->connect_unix(socket));
      reply = clients.back()->exchange("select 1");
    }
    // The refused client is counted too, so this asks for at least three that were served.
    EXPECT_GE(clients.size(), 4u) << limit;
    // Past the limit a client either gets the reason or, when not even its socket fits, is
    // closed at once; never an error that reads like the result of its statement.
    if (reply == no_session) {
      // Which of the two refusals occurs depends on the limit, so this is collected over the three
      // rounds and checked after the loop.
      told = true;
      // The refusal belongs to the connection, not to one statement: a second statement on it gets
      // the same answer.
      EXPECT_EQ(clients.back()->exchange("select 2"), no_session) << "every statement";
    } else {
      EXPECT_EQ(reply, "") << limit;
    }
    clients.clear();  // their descriptors come back: a new client is served
    RawClient after;
    ASSERT_TRUE(after.connect_unix(socket));
    EXPECT_EQ(after.exchange("select 1"), served) << limit;
    server.send_signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
  }
  EXPECT_TRUE(told) << "no client learnt that the server was out of descriptors";
}

// At about three descriptors a client, 30 clients need some 90: far more than the soft limit of
// 30, well within the hard limit of 200. They can all be served only if the server raised its own
// limit.
TEST(RefserverProcessTest, RaisesTheSoftDescriptorLimitToTheHardOne) {
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ChildOptions options;  // the soft limit alone leaves room for about eight
  options.soft_descriptor_limit = 30;
  options.hard_descriptor_limit = 200;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}, options));
  ASSERT_FALSE(server.read_stdout_line().empty());
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 30; ++i) {
    // Clients stay in the vector, so the 30 connections are open at the same time.
    clients.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(clients.back()->connect_unix(socket));
    ASSERT_EQ(clients.back()->exchange("select 1"), "1\n1\n") << "client " << i;
  }
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_error(), "");
}

// Three servers in a row use one file: the first creates the table, the second inserts into it,
// the third reads the row. The insert already fails if the table did not outlive the first server.
TEST(RefserverProcessTest, NamedDatabaseIsKeptAndReused) {
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  const std::string database = dir.file("kept.db");
  for (const char* sql : {"create table kept (x int)", "insert into kept values (7)"}) {
    ChildProcess server;
    ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "-d", database}));
    // The ready line must name the file given with -d, which shows that no scratch database was
    // used in its place.
    ASSERT_EQ(database_of(server.read_stdout_line(), socket), database);
    RawClient client;
    ASSERT_TRUE(client.connect_unix(socket));
    EXPECT_EQ(client.exchange(sql), "OK\n");
    server.send_signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
  }
  // Checked after two clean stops, the moment at which a scratch database would have been removed.
  EXPECT_TRUE(exists(database));
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "-d", database}));
  ASSERT_FALSE(server.read_stdout_line().empty());
  RawClient client;
  ASSERT_TRUE(client.connect_unix(socket));
  EXPECT_EQ(client.exchange("select x from kept"), "x\n7\n");
}

// A database named with -d syncs every commit (synchronous FULL, 2); the scratch database, removed
// at exit, leaves its commits to the kernel (OFF, 0). Both for every client's connection.
TEST(RefserverProcessTest, OnlyTheScratchDatabaseSkipsSyncs) {
  struct Case {
    bool named;
    const char* reply;
  };
  // The expected replies hold the column header and the number SQLite reports for the setting.
  for (const Case& c : {Case{true, "synchronous\n2\n"}, Case{false, "synchronous\n0\n"}}) {
    SCOPED_TRACE(c.named ? "-d" : "scratch");
    TempDir dir;
    const std::string socket = dir.file("rs.sock");
    std::vector<std::string> argv = {REFSERVER_PATH, "-s", socket};
    if (c.named) argv.insert(argv.end(), {"-d", dir.file("named.db")});
    ChildProcess server;
    ASSERT_TRUE(server.start(argv));
    ASSERT_FALSE(server.read_stdout_line().empty());
    // In SQLite this setting belongs to a connection and is not stored in the file, so a second
    // client shows that it is applied again for a new session.
    for (int client_number = 0; client_number < 2; ++client_number) {
      RawClient client;
      ASSERT_TRUE(client.connect_unix(socket));
      EXPECT_EQ(client.exchange("pragma synchronous"), c.reply);
    }
  }
}

// The SQLite path never loads libpq: it is opened only for --postgres (libpq_on_demand.h).
TEST(RefserverProcessTest, TheSqlitePathLoadsNoLibpq) {
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket}));
  ASSERT_FALSE(server.read_stdout_line().empty());
  RawClient client;
  ASSERT_TRUE(client.connect_unix(socket));
  // A statement is answered first, so the SQLite engine has done real work by the time the
  // mappings are read.
  EXPECT_EQ(client.exchange("select 1 as one"), "one\n1\n");
  // On Linux this file lists what is mapped into the process, shared libraries included, with
  // their paths.
  std::ifstream maps("/proc/" + std::to_string(server.pid()) + "/maps");
  std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  // If the file could not be read, the text would be empty and the libpq check below would pass
  // for the wrong reason; a process has a stack entry, so finding it rules that out.
  EXPECT_NE(mapped.find("[stack]"), std::string::npos) << "the maps are read";
  EXPECT_EQ(mapped.find("libpq"), std::string::npos);
}

#ifdef REFSERVER_WITH_POSTGRES
// With --postgres, a libpq that cannot be loaded is one line and exit status 1, before the socket.
TEST(RefserverProcessTest, ALibpqThatCannotBeLoadedIsReported) {
  TempDir dir;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the server starts.
  std::ofstream(dir.file("libpq.so.5")) << "not a library\n";
  ChildProcess server;
  // Going through env sets the variable for the server alone. The dynamic loader searches that
  // directory before the system ones and so meets the broken file first.
  ASSERT_TRUE(server.start({"/usr/bin/env", "LD_LIBRARY_PATH=" + dir.path(), REFSERVER_PATH, "-s",
                            dir.file("rs.sock"), "--postgres", "dbname=none"}));
  EXPECT_EQ(server.wait(), 1);
  const std::string err = server.standard_error();
  EXPECT_EQ(err.rfind("refserver: cannot load libpq.so.5: ", 0), 0u) << err;
  // The first newline is also the last character, so the message is one whole line.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_FALSE(exists(dir.file("rs.sock")));
}
#endif

TEST(RefserverProcessTest, ListensOnTcpWithHostAndPort) {
  ChildProcess server;
  // Port 0 lets the kernel pick a free port, which avoids clashes with other programs; the real
  // number has to be read from the ready line.
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-h", "127.0.0.1", "-p", "0"}));
  const std::string line = server.read_stdout_line();
  const std::string prefix = "refserver: listening on 127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  // stoi stops at the first character that is not a digit: from "40123 (database ...)" it takes
  // 40123.
  const int port = std::stoi(line.substr(prefix.size()));
  RawClient client;
  ASSERT_TRUE(client.connect_tcp("127.0.0.1", port));
  EXPECT_EQ(client.exchange("select 1 + 1 as two"), "two\n2\n");
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_error(), "") << "no warning on a loopback address";
}

TEST(RefserverProcessTest, WarnsWhenListeningBeyondThisMachine) {
  ChildProcess server;
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-h", "0.0.0.0", "-p", "0"}));
  const std::string line = server.read_stdout_line();
  const std::string start = "refserver: listening on ";
  ASSERT_EQ(line.rfind(start + "0.0.0.0:", 0), 0u) << line;
  const std::string address = line.substr(start.size(), line.find(" (") - start.size());
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  // Compared as a whole after the exit, so the warning must be the sole output on standard error.
  EXPECT_EQ(server.standard_error(),
            "refserver: warning: listening on " + address +
                ", which other machines may reach; there is no authentication, anyone who "
                "connects can run any statement\n");
}

TEST(RefserverProcessTest, SocketFileIsOwnerOnlyWhateverTheUmask) {
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  ChildProcess server;
  // With a umask of 0 nothing is masked out, so the mode found below is the server's own doing and
  // not a gift of the environment.
  const mode_t saved = umask(0);  // inherited by the child
  const bool started = server.start({REFSERVER_PATH, "-s", socket});
  // Restored before the assertion: a failing ASSERT leaves the function at once, and a umask of 0
  // would then stay in force for the tests that follow in this process.
  umask(saved);
  ASSERT_TRUE(started);
  ASSERT_FALSE(server.read_stdout_line().empty());
  struct stat info {};
  ASSERT_EQ(stat(socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
  // so none of those may be set either.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  server.send_signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

TEST(RefserverProcessTest, HelpGoesToStandardOutput) {
  TempDir dir;
  const std::string socket = dir.file("rs.sock");
  ChildProcess server;
  // A socket path is given along with --help to show that help wins: the program prints and
  // returns before it opens anything.
  ASSERT_TRUE(server.start({REFSERVER_PATH, "-s", socket, "--help"}));
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.standard_output(), HELP_TEXT);
  EXPECT_EQ(server.standard_error(), "");
  EXPECT_FALSE(exists(socket)) << "--help does not start a server";
}

TEST(RefserverProcessTest, ReadyLineThatCannotBeWrittenEndsTheServer) {
  // One entry with no extra arguments: the SQLite engine, which is the default.
  std::vector<std::vector<std::string>> engines = {{}};
#ifdef REFSERVER_WITH_POSTGRES
  engines.push_back({"--postgres", "dbname=postgres"});  // nothing connects before a client
#endif
  for (const std::vector<std::string>& engine : engines) {
    TempDir dir;
    const std::string socket = dir.file("rs.sock");
    std::vector<std::string> argv = {REFSERVER_PATH, "-s", socket};
    argv.insert(argv.end(), engine.begin(), engine.end());
    ChildOptions options;
    // Writes to /dev/full fail with "No space left on device". Standard output is buffered here,
    // so the server notices when it flushes the line.
    options.stdout_path = "/dev/full";
    ChildProcess server;
    ASSERT_TRUE(server.start(argv, options));
    // The size tells the engines apart in a failure message: 0 for SQLite, 2 for PostgreSQL.
    EXPECT_EQ(server.wait(), 1) << engine.size();
    EXPECT_EQ(server.standard_error(),
              "refserver: cannot write the ready line to standard output: No space left on "
              "device\n");
    // The server was already listening when the line failed, so the early return has to clean up
    // the socket as a normal stop does.
    EXPECT_FALSE(exists(socket)) << "the socket is removed";
  }
}

// A bad command line exits 2, a failure to start 1; either is one line on standard error.
TEST(RefserverProcessTest, ErrorsAreOneLineWithTheirExitStatus) {
  TempDir dir;
  const std::string taken = dir.file("taken");
  ASSERT_TRUE(std::ofstream(taken) << "not a socket");
  // The status defaults to 1, so the rows that leave it out are failures to start, and those for a
  // bad command line name 2.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status = 1;
  };
  // Several rows share the socket path "s". They cannot disturb each other, because the database
  // or connection string is rejected before the socket is opened.
  const Case cases[] = {
      {{"-x"}, "refserver: unknown option '-x' (see refserver --help)\n", 2},
      {{"-p", "http"}, "refserver: invalid port 'http' (expected 0 to 65535)\n", 2},
      {{"-s", taken},
       "refserver: cannot listen on unix socket " + taken + ": Address already in use\n"},
      {{"-s", dir.file("s"), "-d", dir.path() + "/no/such/dir/db"},
       "refserver: cannot open database " + dir.path() +
           "/no/such/dir/db: unable to open "
           "database file\n"},
      {{"-s", dir.file("s"), "-d", "/dev/null"},
       "refserver: cannot use database /dev/null: it exists and is not a regular file\n"},
      {{"-s", dir.file("s"), "-d", dir.path()},
       "refserver: cannot use database " + dir.path() + ": it exists and is not a regular file\n"},
#ifdef REFSERVER_WITH_POSTGRES
      {{"-s", dir.file("s"), "--postgres", "host"},
       "refserver: invalid --postgres connection string: missing \"=\" after \"host\" in "
       "connection info string\n",
       2},
      {{"-s", dir.file("s"), "--postgres", "dbname=postgres sslmode=bogus"},
       "refserver: invalid --postgres connection string: invalid sslmode value: \"bogus\"\n",
       2},
      {{"-s", taken, "--postgres", "dbname=postgres"},
       "refserver: cannot listen on unix socket " + taken + ": Address already in use\n"},
#else
      {{"-s", dir.file("s"), "--postgres", "dbname=postgres"},
       "refserver: --postgres is not available: this refserver was built without libpq\n"},
#endif
  };
  for (const auto& [args, message, status] : cases) {
    std::vector<std::string> argv = {REFSERVER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess server;
    ASSERT_TRUE(server.start(argv));
    EXPECT_EQ(server.wait(), status) << message;
    // The full text is compared, so a second line or a missing newline fails the row.
    EXPECT_EQ(server.standard_error(), message);
    // No ready line may appear: whoever waits for one must not take a failed start for a running
    // server.
    EXPECT_EQ(server.read_stdout_line(), "");
  }
  EXPECT_TRUE(exists(taken)) << "an existing file at the socket path is not removed";
}

}  // namespace
}  // namespace refserver
