// The suite runner driven by a stand-in case runner: verdicts, isolation of a case that cannot
// run, --record, parallel runs reported in file order, and fresh servers per case (refserver, and
// shell commands for servers that never start, exit at once or die during the case).

#include "suite/suite_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launch/server_process.h"
#include "refserver/testing/raw_client.h"
#include "testsupport/file_text.h"
#include "testsupport/process_state.h"
#include "testsupport/temp_dir.h"

namespace suite {

namespace {

using test_support::process_is_gone;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

SuiteCase case_in(const TempDir& dir, const std::string& name) {
  return {dir.file(name + ".case"), name, dir.file(name + ".expected")};
}

// Runs the cases with results by case path; records the paths it was asked for.
class FakeRunner {
 public:
  std::map<std::string, CaseRunResult> results;
  std::vector<std::string> asked;

  CaseRunner runner() {
    return [this](const std::string& path, const std::string&) {
      std::lock_guard<std::mutex> lock(mutex_);
      asked.push_back(path);
      return results.at(path);
    };
  }

 private:
  std::mutex mutex_;
};

std::vector<CaseOutcome> run(const std::vector<SuiteCase>& cases, const SuiteSettings& settings,
                             const CaseRunner& runner) {
  launch::ServerRegistry registry;
  return run_suite(cases, settings, runner, registry, [](const CaseOutcome&) {});
}

TEST(SuiteRunnerTest, EachCaseJudgedAndAFailureIsolated) {
  TempDir dir;
  std::vector<SuiteCase> cases = {case_in(dir, "passes"), case_in(dir, "broken"),
                                  case_in(dir, "differs"), case_in(dir, "fresh"),
                                  case_in(dir, "gave_up")};
  write_file(cases[0].expected_path, "t1 select 1;\n1\n");
  write_file(cases[1].expected_path, "anything\n");
  write_file(cases[2].expected_path, "a\nb\n");
  write_file(cases[4].expected_path, "s1 lock;\nOK\ngave up: s2\n");
  FakeRunner fake;
  fake.results[cases[0].path] = {0, "t1 select 1;\n1\n", ""};
  std::string parse_error = "conctest: " + cases[1].path + ":3: unknown keyword 'sesion'";
  fake.results[cases[1].path] = {1, "", parse_error};
  fake.results[cases[2].path] = {0, "a\nc\n", ""};
  fake.results[cases[3].path] = {0, "new\n", ""};
  fake.results[cases[4].path] = {3, "s1 lock;\nOK\ngave up: s2\n", ""};

  std::vector<CaseOutcome> outcomes = run(cases, {}, fake.runner());
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(fake.asked.size(), 5u);
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::PASSED);
  EXPECT_EQ(outcomes[1].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(outcomes[1].problem, parse_error);
  EXPECT_EQ(outcomes[2].verdict, CaseVerdict::DIFFERS);
  EXPECT_EQ(outcomes[2].expected, "a\nb\n");
  EXPECT_EQ(outcomes[2].transcript, "a\nc\n");
  EXPECT_EQ(outcomes[3].verdict, CaseVerdict::NEW);
  EXPECT_EQ(outcomes[4].verdict, CaseVerdict::PASSED);  // a run with steps given up, as expected
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outcomes[i].suite_case.name, cases[i].name);
  EXPECT_FALSE(std::filesystem::exists(cases[3].expected_path));
}

TEST(SuiteRunnerTest, RecordWritesNewAndChangedOnly) {
  TempDir dir;
  std::vector<SuiteCase> cases = {case_in(dir, "same"), case_in(dir, "changed"),
                                  case_in(dir, "fresh"), case_in(dir, "broken")};
  write_file(cases[0].expected_path, "same\n");
  write_file(cases[1].expected_path, "old\n");
  write_file(cases[3].expected_path, "kept\n");
  FakeRunner fake;
  fake.results[cases[0].path] = {0, "same\n", ""};
  fake.results[cases[1].path] = {3, "new\n", ""};
  fake.results[cases[2].path] = {0, "fresh\n", ""};
  fake.results[cases[3].path] = {1, "partial\n", "cannot connect"};
  SuiteSettings settings;
  settings.record = true;

  std::vector<CaseOutcome> outcomes = run(cases, settings, fake.runner());
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::PASSED);
  EXPECT_EQ(outcomes[1].verdict, CaseVerdict::RECORDED_CHANGED);
  EXPECT_EQ(outcomes[2].verdict, CaseVerdict::RECORDED_NEW);
  EXPECT_EQ(outcomes[3].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(read_file(cases[0].expected_path), "same\n");
  EXPECT_EQ(read_file(cases[1].expected_path), "new\n");
  EXPECT_EQ(read_file(cases[2].expected_path), "fresh\n");
  EXPECT_EQ(read_file(cases[3].expected_path), "kept\n");
}

TEST(SuiteRunnerTest, UnwritableExpectedFileIsACaseThatCouldNotRun) {
  TempDir dir;
  SuiteCase c = {dir.file("x.case"), "x", dir.file("missing/x.expected")};
  FakeRunner fake;
  fake.results[c.path] = {0, "t\n", ""};
  SuiteSettings settings;
  settings.record = true;
  std::vector<CaseOutcome> outcomes = run({c}, settings, fake.runner());
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(outcomes[0].problem.rfind("cannot write " + c.expected_path + ": ", 0), 0u)
      << outcomes[0].problem;
}

// With four jobs the first case finishes only after the last one has: the report still comes in
// file order, and the first case's completion proves the cases ran at the same time.
TEST(SuiteRunnerTest, ParallelCasesAreReportedInFileOrder) {
  TempDir dir;
  std::vector<SuiteCase> cases;
  for (const char* name : {"c0", "c1", "c2", "c3"}) cases.push_back(case_in(dir, name));
  std::mutex mutex;
  std::condition_variable changed;
  bool last_done = false;
  CaseRunner runner = [&](const std::string& path, const std::string&) {
    std::unique_lock<std::mutex> lock(mutex);
    if (path == cases[0].path) {
      bool in_parallel =
          changed.wait_for(lock, std::chrono::seconds(20), [&] { return last_done; });
      return CaseRunResult{0, in_parallel ? "after c3\n" : "alone\n", ""};
    }
    if (path == cases[3].path) {
      last_done = true;
      changed.notify_all();
    }
    return CaseRunResult{0, path + "\n", ""};
  };
  SuiteSettings settings;
  settings.jobs = 4;
  launch::ServerRegistry registry;
  std::vector<std::string> reported;
  std::vector<CaseOutcome> outcomes =
      run_suite(cases, settings, runner, registry,
                [&](const CaseOutcome& outcome) { reported.push_back(outcome.suite_case.name); });
  EXPECT_EQ(reported, (std::vector<std::string>{"c0", "c1", "c2", "c3"}));
  EXPECT_EQ(outcomes[0].transcript, "after c3\n");
  EXPECT_EQ(outcomes[3].transcript, cases[3].path + "\n");
}

// Waits (a condition, not a time) until the file at path holds a line; returns its number.
pid_t read_pid_file(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = read_file(path);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    usleep(1000);
  }
  ADD_FAILURE() << "no pid in " << path;
  return -1;
}

class FreshServerTest : public testing::Test {
 protected:
  SuiteSettings settings_for(const std::string& command) {
    SuiteSettings settings;
    settings.server_command = command;
    settings.ready_timeout_ms = 10000;
    settings.stop_grace_ms = 2000;
    return settings;
  }

  TempDir dir_;
  SuiteCase case_ = case_in(dir_, "x");
};

TEST_F(FreshServerTest, EachCaseGetsItsOwnLiveServerRemovedAfterwards) {
  std::vector<SuiteCase> cases = {case_in(dir_, "a"), case_in(dir_, "b"), case_in(dir_, "c")};
  std::set<std::string> sockets;
  std::mutex mutex;
  CaseRunner runner = [&](const std::string&, const std::string& socket) {
    test_support::RawClient client;
    bool connected = client.connect_unix(socket);
    std::string reply = connected ? client.exchange("select 6 * 7 as answer") : "";
    std::lock_guard<std::mutex> lock(mutex);
    sockets.insert(socket);
    return CaseRunResult{0, reply, ""};
  };
  SuiteSettings settings = settings_for(std::string(REFSERVER_PATH) + " -s {socket}");
  settings.jobs = 3;
  std::vector<CaseOutcome> outcomes = run(cases, settings, runner);
  ASSERT_EQ(sockets.size(), 3u);
  for (const std::string& socket : sockets) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket).parent_path())) << socket;
  }
  for (const CaseOutcome& outcome : outcomes) {
    EXPECT_EQ(outcome.verdict, CaseVerdict::NEW) << outcome.problem;
    EXPECT_EQ(outcome.transcript, "answer\n42\n");
  }
}

TEST_F(FreshServerTest, ServerThatNeverListensFailsTheCaseAfterTheLimit) {
  std::string pid_path = dir_.file("pid");
  SuiteSettings settings =
      settings_for("echo $$ > " + pid_path + "; echo warming up >&2; exec sleep 60 # {socket}");
  settings.ready_timeout_ms = 1000;  // long enough for the shell to have written its lines
  bool ran = false;
  CaseRunner runner = [&](const std::string&, const std::string&) {
    ran = true;
    return CaseRunResult{};
  };
  std::vector<CaseOutcome> outcomes = run({case_}, settings, runner);
  EXPECT_FALSE(ran);
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(outcomes[0].problem,
            "server did not start: the server's socket did not accept connections within 1000 ms");
  EXPECT_EQ(outcomes[0].server_output, "server standard error (last lines):\nwarming up\n");
  EXPECT_TRUE(process_is_gone(read_pid_file(pid_path)));
}

TEST_F(FreshServerTest, ServerThatExitsAtOnceFailsTheCaseWithItsStatus) {
  SuiteSettings settings = settings_for("echo no licence >&2; exit 4 # {socket}");
  settings.ready_timeout_ms = 60000;  // not waited for: the exit is seen at once
  std::vector<CaseOutcome> outcomes =
      run({case_}, settings, [](auto&, auto&) { return CaseRunResult{}; });
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(outcomes[0].problem,
            "server did not start: the server ended (exit status 4) before its socket accepted "
            "connections");
  EXPECT_EQ(outcomes[0].server_output, "server standard error (last lines):\nno licence\n");
  EXPECT_LT(outcomes[0].elapsed_ms, 30000);
}

// The case kills its server half-way; the runner sees the server gone once the case is over.
TEST_F(FreshServerTest, ServerThatDiesDuringTheCaseFailsItWithStatusAndStderr) {
  write_file(case_.expected_path, "answer\n42\n");
  std::string pid_path = dir_.file("pid");
  // A database of the test's own: a server killed by SIGKILL cannot remove a temporary one.
  SuiteSettings settings = settings_for("echo $$ > " + pid_path + "; echo serving >&2; exec " +
                                        REFSERVER_PATH + " -s {socket} -d " + dir_.file("db"));
  std::string socket_seen;
  CaseRunner runner = [&](const std::string&, const std::string& socket) {
    socket_seen = socket;
    pid_t pid = read_pid_file(pid_path);
    kill(pid, SIGKILL);
    siginfo_t info;
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);  // ended, left for the runner to reap
    return CaseRunResult{0, "answer\n42\n", ""};
  };
  std::vector<CaseOutcome> outcomes = run({case_}, settings, runner);
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(outcomes[0].problem, "the server ended during the case (killed by signal 9 (SIGKILL))");
  EXPECT_NE(outcomes[0].server_output.find("server standard error (last lines):\nserving\n"),
            std::string::npos)
      << outcomes[0].server_output;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket_seen).parent_path()));
}

// A command whose program is not found fails as it would through the shell: status 127 and the
// shell's own words for it.
TEST_F(FreshServerTest, PlainCommandWhoseProgramIsMissingFailsAsTheShellSaysIt) {
  SuiteSettings settings = settings_for("no-such-server-4711 -s {socket}");
  std::vector<CaseOutcome> outcomes =
      run({case_}, settings, [](auto&, auto&) { return CaseRunResult{}; });
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::COULD_NOT_RUN);
  EXPECT_EQ(outcomes[0].problem,
            "server did not start: the server ended (exit status 127) before its socket accepted "
            "connections");
  const std::string& output = outcomes[0].server_output;
  EXPECT_NE(output.find("no-such-server-4711"), std::string::npos) << output;
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
}

// A server that ignores SIGTERM and leaves a child of its own: both are gone after the case.
TEST_F(FreshServerTest, StubbornServerAndItsChildrenAreKilled) {
  std::string child_pid_path = dir_.file("child");
  SuiteSettings settings = settings_for("trap '' TERM; sleep 60 & echo $! > " + child_pid_path +
                                        "; " + REFSERVER_PATH + " -s {socket}; wait");
  settings.stop_grace_ms = 200;
  std::vector<CaseOutcome> outcomes = run({case_}, settings, [](auto&, auto&) {
    return CaseRunResult{0, "t\n", ""};
  });
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::NEW) << outcomes[0].problem;
  pid_t child = read_pid_file(child_pid_path);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!process_is_gone(child) && std::chrono::steady_clock::now() < deadline) usleep(1000);
  EXPECT_TRUE(process_is_gone(child));
}

// A passing case reads nothing of what its server wrote; a failing one shows the last lines,
// read from the end of an output cut at the limit, and says that it was cut.
TEST_F(FreshServerTest, ServerOutputOnlyForAFailedCaseFromItsEndAndBounded) {
  write_file(dir_.file("a.expected"), "t\n");
  write_file(dir_.file("b.expected"), "something else\n");
  // 3,000 numbered lines on standard error (about 20 KB), then the socket.
  SuiteSettings settings = settings_for(
      "i=0; while [ $i -lt 3000 ]; do echo line $i; i=$((i+1)); "
      "done >&2; exec " +
      std::string(REFSERVER_PATH) + " -s {socket} 2>/dev/null");
  settings.server_output_limit = 10000;
  std::vector<CaseOutcome> outcomes =
      run({case_in(dir_, "a"), case_in(dir_, "b")}, settings, [](auto&, auto&) {
        return CaseRunResult{0, "t\n", ""};
      });
  EXPECT_EQ(outcomes[0].verdict, CaseVerdict::PASSED) << outcomes[0].problem;
  EXPECT_EQ(outcomes[0].server_output, "");
  EXPECT_EQ(outcomes[1].verdict, CaseVerdict::DIFFERS) << outcomes[1].problem;
  const std::string& shown = outcomes[1].server_output;
  // 10,000 bytes hold lines 0 to 1110 exactly: 10 x 7 + 90 x 8 + 900 x 9 + 111 x 10.
  std::string expected = "server standard error (last lines):\n";
  for (int i = 1091; i <= 1110; ++i)
    expected.append("line ").append(std::to_string(i)).append("\n");
  expected += "(cut: the server wrote more than 10000 bytes here; the rest was dropped)\n";
  ASSERT_GE(shown.size(), expected.size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
  EXPECT_EQ(shown.rfind("server standard output (last lines):\nrefserver: listening on ", 0), 0u)
      << shown;
}

// A socket that listens but whose backlog is full accepts no connection: not ready.
TEST_F(FreshServerTest, AFullBacklogIsNotReady) {
  launch::ServerRegistry registry;
  launch::ServerProcess server(registry);
  common::Status started = server.start("exec sleep 30 # {socket}");
  ASSERT_TRUE(started.ok()) << started.message();
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, server.socket_path().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 100; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    bool queued = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    waiting.push_back(fd);
    if (!queued) break;
  }
  ASSERT_LT(waiting.size(), 100u) << "the backlog never filled";
  EXPECT_EQ(server.wait_until_ready(300).message(),
            "the server's socket did not accept connections within 300 ms");
  for (int fd : waiting) close(fd);
  close(listener);
  server.stop(1000);
}

// Between the stop of a server and the removal of its directory an interrupt still finds the
// directory.
TEST(ServerRegistryTest, AStoppedServersDirectoryStaysRegisteredUntilRemoved) {
  TempDir scratch;
  std::string directory = scratch.file("server-dir");
  std::filesystem::create_directory(directory);
  launch::ServerRegistry registry;
  ASSERT_TRUE(registry.register_start([&](launch::ServerRegistry::Entry& entry) {
    entry.directory = directory;
    entry.leader = 999999;  // never signalled: forgotten below before stop_all
    return true;
  }));
  registry.unregister(999999);
  EXPECT_EQ(registry.stop_all(100), 0);
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(ServerRegistryTest, StopAllEndsEveryServerAndRemovesItsDirectory) {
  launch::ServerRegistry registry;
  launch::ServerProcess first(registry), second(registry);
  std::string command = std::string("exec ") + REFSERVER_PATH + " -s {socket}";
  for (launch::ServerProcess* server : {&first, &second}) {
    common::Status started = server->start(command);
    ASSERT_TRUE(started.ok()) << started.message();
  }
  for (launch::ServerProcess* server : {&first, &second}) {
    common::Status ready = server->wait_until_ready(10000);
    ASSERT_TRUE(ready.ok()) << ready.message();
  }
  EXPECT_EQ(registry.stop_all(5000), 2);
  EXPECT_TRUE(first.has_exited());
  EXPECT_TRUE(second.has_exited());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(first.socket_path()).parent_path()));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(second.socket_path()).parent_path()));
  launch::ServerProcess late(registry);
  EXPECT_EQ(late.start(command).message(), "the run is stopping");
}

// stop_all waits for a start under way and then finds what it made; starts from two threads run
// at the same time (each waits inside its start until the other is inside too).
TEST(ServerRegistryTest, StartsRunTogetherAndStopAllWaitsForThem) {
  TempDir scratch;
  launch::ServerRegistry registry;
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool both_inside[2] = {false, false};
  auto start = [&](int index) {
    return registry.register_start([&, index](launch::ServerRegistry::Entry& entry) {
      std::unique_lock<std::mutex> lock(mutex);
      ++inside;
      changed.notify_all();
      both_inside[index] =
          changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= 2; });
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      entry.directory = scratch.file("server-" + std::to_string(index));
      std::filesystem::create_directory(entry.directory);
      return true;
    });
  };
  bool started[2] = {false, false};
  std::thread first([&] { started[0] = start(0); });
  std::thread second([&] { started[1] = start(1); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= 2; });
  }
  registry.stop_all(100);
  first.join();
  second.join();
  EXPECT_TRUE(both_inside[0]);
  EXPECT_TRUE(both_inside[1]);
  EXPECT_TRUE(started[0] && started[1]);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("server-0")));
  EXPECT_FALSE(std::filesystem::exists(scratch.file("server-1")));
  bool called = false;
  EXPECT_FALSE(
      registry.register_start([&](launch::ServerRegistry::Entry&) { return called = true; }));
  EXPECT_FALSE(called);
}

// The server's shell reads /dev/null, leads its own process group, has an empty signal mask and
// the default action for the signals the suite handles, and holds no descriptor but 0 to 2, even
// when the starting thread blocks and ignores signals and has a descriptor open without
// close-on-exec.
TEST(ServerProcessTest, ServerStartsWithNothingOfTheSuiteButItsOutput) {
  launch::ServerRegistry registry;
  launch::ServerProcess server(registry);
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  auto previous_pipe = signal(SIGPIPE, SIG_IGN);
  auto previous_hup = signal(SIGHUP, SIG_IGN);
  // The shell's own mask is read through a program it execs: the shell blocks signals while it
  // forks and waits for a command, so a command it forks would not see the mask it was given.
  common::Status started = server.start(
      "readlink /proc/$$/fd/0; ls /proc/$$/fd | tr '\\n' ' '; echo;"
      " [ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own group;"
      " exec grep -E '^Sig(Blk|Ign)' /proc/self/status # {socket}");
  signal(SIGHUP, previous_hup);
  signal(SIGPIPE, previous_pipe);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(stray);
  ASSERT_TRUE(started.ok()) << started.message();
  std::string out_path =
      std::filesystem::path(server.socket_path()).parent_path().string() + "/server.out";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto complete = [](const std::string& text) {
    return text.find("SigIgn") != std::string::npos && text.back() == '\n';
  };
  while (!complete(read_file(out_path)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string out = read_file(out_path);
  server.stop(2000);
  std::istringstream lines(out);
  std::string input, descriptors, group, blocked_line, ignored_line;
  std::getline(lines, input);
  std::getline(lines, descriptors);
  std::getline(lines, group);
  std::getline(lines, blocked_line);
  std::getline(lines, ignored_line);
  EXPECT_EQ(input, "/dev/null") << out;
  EXPECT_EQ(descriptors, "0 1 2 ") << out;
  EXPECT_EQ(group, "own group") << out;
  EXPECT_EQ(blocked_line, "SigBlk:\t0000000000000000") << out;
  ASSERT_EQ(ignored_line.rfind("SigIgn:\t", 0), 0u) << out;
  unsigned long long ignored = std::stoull(ignored_line.substr(8), nullptr, 16);
  for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGQUIT, SIGHUP}) {
    EXPECT_EQ(ignored & (1ull << (signal_number - 1)), 0u) << "signal " << signal_number;
  }
}

// A command of plain words is started as its own program, with no shell between: it leads its
// group and is the suite's child, with the same empty signal mask as a shell would have had.
TEST(ServerProcessTest, PlainCommandRunsWithoutAShell) {
  launch::ServerRegistry registry;
  launch::ServerProcess server(registry);
  ASSERT_TRUE(server.start("cat /proc/self/stat /proc/self/status").ok());
  std::string out_path =
      std::filesystem::path(server.socket_path()).parent_path().string() + "/server.out";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string out;
  while ((out = read_file(out_path)).find("voluntary_ctxt_switches") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.stop(2000);
  std::istringstream stat(out);
  std::string pid, command, state, parent, group;
  stat >> pid >> command >> state >> parent >> group;
  EXPECT_EQ(command, "(cat)") << out;
  EXPECT_EQ(group, pid) << out;
  EXPECT_EQ(parent, std::to_string(getpid())) << out;
  EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
}

TEST(ServerProcessTest, SocketPlaceholderAndTails) {
  EXPECT_EQ(launch::substitute_socket("srv -s {socket} --log {socket}.log", "/tmp/d/s.sock"),
            "srv -s /tmp/d/s.sock --log /tmp/d/s.sock.log");
  EXPECT_EQ(launch::last_lines("a\nb\nc\n", 2), "b\nc\n");
  EXPECT_EQ(launch::last_lines("a\nb\nc", 2), "b\nc\n");
  EXPECT_EQ(launch::last_lines("a\nb\n", 5), "a\nb\n");
  EXPECT_EQ(launch::last_lines("", 5), "");
  TempDir dir;
  std::string text;
  for (int i = 0; i < 5000; ++i) text.append("l").append(std::to_string(i)).append("\n");
  write_file(dir.file("out"), text);
  EXPECT_EQ(launch::last_lines_of_file(dir.file("out"), 2, 65536), "l4998\nl4999\n");
  EXPECT_EQ(launch::last_lines_of_file(dir.file("out"), 2, 5), "4999\n");  // 5 bytes: a line cut
  write_file(dir.file("no_end"), "a\nb");
  EXPECT_EQ(launch::last_lines_of_file(dir.file("no_end"), 5, 65536), "a\nb\n");
  EXPECT_EQ(launch::last_lines_of_file(dir.file("absent"), 5, 65536), "");
}

}  // namespace

}  // namespace suite
