/*
 * Runs a database server through repeated kills and checks after each restart that what it
 * acknowledged is still there. start() launches the server and makes the tables; each run_cycle()
 * then loads it from client threads, kills it, cuts the power if that is simulated, restarts it
 * and compares the rows read back with the clients' logs. The server left up by one cycle is the
 * one the next cycle loads, so server_ must be set when run_cycle() is called. history_ carries
 * acknowledged rows across cycles, for samples in later checks and for final_check() at the end.
 */
#include "crash/crash_cycle.h"

#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "crash/client_run.h"
#include "crash/read_back.h"
#include "crash/workload.h"

namespace crash {

namespace {

// How long a connect to a ready server may take.
constexpr int64_t CONNECT_LIMIT_MS = 5000;
// How long a set-up statement (a table made, say) may take, its send and its reply each.
constexpr int64_t SETUP_REPLY_LIMIT_MS = 30'000;
// How long the clients may take to see the kill before they are told to stop: a killed server's
// connections end at once, so only a server with a descendant outside its group takes this.
constexpr auto CLIENT_END_LIMIT = std::chrono::seconds(5);
// The grace between SIGTERM and SIGKILL when the run ends.
constexpr int STOP_GRACE_MS = 5000;
// Lines of the server's output shown for a recovery failure.
constexpr size_t TAIL_LINES = 20;

int64_t ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A connection to the server, on its socket or on 127.0.0.1 and its port, or a failure saying
// why.
common::Status connect_to(const launch::ServerProcess& server, int& fd) {
  // On failure fd is left as it was; callers start it at -1 and use that to tell whether there is
  // a connection to close.
  dbclient::ConnectOptions options;
  options.timeout_ms = CONNECT_LIMIT_MS;
  dbclient::ServerAddress address;
  if (server.port() > 0) {
    address.port = server.port();
  } else {
    address.unix_socket_path = server.socket_path();
  }
  dbclient::Connection connection = dbclient::connect_server(address, options);
  if (!connection.open()) return connection.status;
  fd = connection.fd;
  return common::Status();
}

}  // namespace

CrashCycles::CrashCycles(const CrashOptions& options, std::string data_dir,
                         launch::ServerRegistry& registry, PowerCut* power)
    : options_(options),
      data_dir_(std::move(data_dir)),
      registry_(registry),
      power_(power),
      baseline_(initial_baseline(options.clients)) {}

CrashCycles::~CrashCycles() { stop(); }

// May be called again, as the destructor does after an explicit stop: server_ is null by then and
// nothing happens.
void CrashCycles::stop() {
  if (server_) server_->stop(STOP_GRACE_MS);
  server_.reset();
}

common::Status CrashCycles::start_server(int64_t& ready_ms, std::string& detail) {
  server_ = std::make_unique<launch::ServerProcess>(registry_, "conctest-crash");
  Clock::time_point started = Clock::now();
  common::Status status = server_->start(substitute_dir(options_.server_command, data_dir_));
  if (status.ok()) {
    status = server_->wait_until_ready(static_cast<int>(options_.recovery_timeout_s * 1000));
  }
  // Covers both the launch and the wait for readiness, and is set on failure too. After a failure
  // server_ still holds the stopped process; clearing it is left to the caller.
  ready_ms = ms_between(started, Clock::now());
  if (!status.ok()) {
    server_->stop(STOP_GRACE_MS);
    detail = server_->output_tail(TAIL_LINES, false);
  }
  return status;
}

common::Status CrashCycles::start() {
  int64_t ready_ms = 0;
  std::string detail;
  common::Status started = start_server(ready_ms, detail);
  if (!started.ok()) {
    return common::Status::failure("the server did not start: " + started.message() +
                                   (detail.empty() ? "" : "\n" + detail));
  }
  int fd = -1;
  common::Status connected = connect_to(*server_, fd);
  if (!connected.ok()) return connected;
  for (const std::string& sql : setup_statements(options_.clients)) {
    dbclient::Exchange answer =
        dbclient::exchange(dbclient::PollTransport::instance(), fd, sql, SETUP_REPLY_LIMIT_MS);
    const dbclient::Reply& reply = answer.reply;
    if (!answer.status.ok() || !is_ok_reply(reply.text)) {
      close(fd);
      // Just the first line of the reply goes into the message; without a line feed, find gives
      // npos and substr takes the whole text.
      std::string answer = reply.text.substr(0, reply.text.find('\n'));
      return common::Status::failure("the server refused the set-up statement '" + sql + "'" +
                                     (answer.empty() ? "" : ": " + answer));
    }
  }
  close(fd);
  // Must come after the set-up replies and before the first cycle, whose cut would otherwise be
  // free to take the tables themselves.
  if (power_ != nullptr) power_->make_all_durable();
  return common::Status();
}

int64_t CrashCycles::run_workload(int64_t cycle, std::vector<ClientLog>& logs,
                                  std::vector<IdCounters>& ids) {
  const int clients = options_.clients;
  std::vector<int> fds(clients, -1);
  for (int client = 0; client < clients; ++client) {
    // Gives each client of each cycle its own stretch of ids: client 1 of cycle 2 starts at 2 *
    // CYCLE_IDS + CLIENT_IDS. Rows read back can then be traced to one cycle and client.
    ids[client].base = cycle * CYCLE_IDS + client * CLIENT_IDS;
    common::Status connected = connect_to(*server_, fds[client]);
    // A failed connect does not fail the cycle: the fd stays -1, and that client's thread does
    // nothing but count itself as finished.
    if (!connected.ok()) logs[client].ended = connected.message();
  }
  const int64_t kill_ms = draw_kill_ms(options_.seed, cycle, options_.min_ms, options_.max_ms);
  std::atomic<bool> stop{false};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  // Taken after the connections are made, so that connecting does not use up the time before the
  // kill.
  const Clock::time_point start = Clock::now();
  for (int client = 0; client < clients; ++client) {
    // client is captured by value because the loop goes on changing it. The threads need no lock
    // for logs and ids: each uses its own element, and the vectors are not resized while they run.
    threads.emplace_back([&, client] {
      if (fds[client] >= 0) {
        run_client(fds[client], client, random_for(options_.seed, stream_of(cycle, client)),
                   ids[client], start, stop, logs[client]);
      }
      ++finished;
    });
  }
  // The kill is timed by the clock alone, whatever each client is doing then.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(kill_ms));
  // The clock is read again rather than using kill_ms, since the sleep may overrun, and read
  // before the kill, so that a reply taken during or after it counts as in flight.
  const int64_t kill_us =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  server_->kill_group();
  const Clock::time_point killed = Clock::now();
  while (finished.load() < clients && Clock::now() - killed < CLIENT_END_LIMIT) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  // Closed after the joins, because until then a client may still be using its descriptor.
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  server_->stop(0);
  server_.reset();
  return kill_us;
}

void CrashCycles::restart_and_check(const std::vector<Operation>& operations,
                                    const std::vector<IdCounters>& ids, CycleResult& result) {
  const std::string cycle = "cycle " + std::to_string(result.cycle) + ": ";
  int64_t ready_ms = 0;
  std::string detail;
  common::Status restarted = start_server(ready_ms, detail);
  // server_ is cleared on this path and on the failed-query path below, which is how final_check()
  // knows there is no server to ask.
  if (!restarted.ok()) {
    result.recovery_detail = restarted.message() + (detail.empty() ? "" : "\n" + detail);
    result.findings.add(FindingClass::RECOVERY, cycle + restarted.message());
    server_.reset();
    return;
  }
  result.recovery_ms = ready_ms;
  int fd = -1;
  ObservedRows observed;
  common::Status read = connect_to(*server_, fd);
  if (read.ok()) read = read_back(fd, ids, observed);
  // Drawn before this cycle is added to history_, so the sample holds earlier cycles alone.
  const std::vector<size_t> sampled = history_.sample(options_.seed);
  std::vector<ObservedRows> earlier(sampled.size());
  for (size_t i = 0; i < sampled.size() && read.ok(); ++i) {
    read = read_rows(fd, history_.cycles()[sampled[i]].ranges, false, earlier[i]);
  }
  if (fd >= 0) close(fd);
  // Every query has to succeed before any row is judged; otherwise rows that were merely not read
  // would be reported as lost.
  if (!read.ok()) {
    // Overwrites the time measured above although the server did come up: a negative value makes
    // the run loop end, as there is no server for another cycle.
    result.recovery_ms = -1;
    const std::string failed = "the verify queries failed: " + read.message();
    result.findings.add(FindingClass::RECOVERY, cycle + failed);
    server_->stop(STOP_GRACE_MS);
    detail = server_->output_tail(TAIL_LINES, true);
    result.recovery_detail = failed + (detail.empty() ? "" : "\n" + detail);
    server_.reset();
    return;
  }
  result.findings.merge(check_cycle(operations, observed, baseline_));
  const std::string when = "at cycle " + std::to_string(result.cycle) + "'s check";
  for (size_t i = 0; i < sampled.size(); ++i) {
    history_.check(sampled[i], earlier[i], when, result.findings);
  }
  // Added last, so this cycle's rows are looked at again by later samples and by the final check.
  history_.add(acknowledged_rows(result.cycle, operations, ids, observed));
}

FinalCheck CrashCycles::final_check() {
  FinalCheck check;
  if (!server_) return check;
  check.made = true;
  int fd = -1;
  common::Status read = connect_to(*server_, fd);
  // A cycle at a time, so that only one cycle's rows are held.
  for (size_t i = 0; i < history_.cycles().size() && read.ok(); ++i) {
    ObservedRows observed;
    read = read_rows(fd, history_.cycles()[i].ranges, false, observed);
    if (!read.ok()) break;
    HistoryCheck seen = history_.check(i, observed, "at the final check", check.findings);
    check.rows += seen.rows;
    check.missing += seen.missing;
  }
  if (fd >= 0) close(fd);
  // The counts of the cycles read before the failure are kept, so rows and missing may cover just
  // part of the history.
  if (!read.ok()) {
    check.findings.add(FindingClass::RECOVERY,
                       "final check: the verify queries failed: " + read.message());
  }
  return check;
}

CycleResult CrashCycles::run_cycle(int64_t cycle) {
  CycleResult result;
  result.cycle = cycle;
  std::vector<ClientLog> logs(options_.clients);
  std::vector<IdCounters> ids(options_.clients);
  const int64_t kill_us = run_workload(cycle, logs, ids);
  result.killed_after_ms = kill_us / 1000;
  // Has to fall between the server's end in run_workload() and the restart below, which must find
  // the files as the cut left them.
  if (power_ != nullptr) power_->cut();
  std::vector<Operation> operations;
  for (ClientLog& log : logs) {
    for (Operation& operation : log.operations) {
      if (operation.state == OperationState::ACKNOWLEDGED) ++result.acknowledged;
      // Moves the operations out of the logs, in client order. The statement records stay behind,
      // and they are what the in-flight count below reads.
      operations.push_back(std::move(operation));
    }
  }
  result.in_flight = statements_in_flight(logs, kill_us);
  restart_and_check(operations, ids, result);
  return result;
}

}  // namespace crash
