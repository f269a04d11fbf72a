/*
 * Runs the workload against a server from several threads and records what each statement sent and
 * got back. run_stress prepares the table, then starts one thread per Session, each with its own
 * Link, random numbers and records. Sessions meet only in Shared: counters, the key pool and the
 * first failure, which makes the others stop before their next transaction. While they run, the
 * calling thread reports progress; after joining them it merges the records by begin time, numbers
 * them and adds them to the history. Setup must finish before the sessions start, and the records
 * are read only after the join.
 */
#include "stress/stress_driver.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "stress/key_pool.h"
#include "stress/workload.h"

namespace stress {

namespace {

constexpr int64_t CONNECT_TIMEOUT_MS = 10000;
// A statement run outside the workload's transactions (the setup, a fresh key's row) that the
// server refuses (for a lock held by a running transaction, a serialization failure) is tried
// again, this many times, this long apart.
constexpr int INSERT_TRIES = 200;
// With 200 tries, a statement that keeps being refused spends about 2 s in these pauses before it
// is given up.
constexpr int INSERT_RETRY_MS = 10;

using Clock = std::chrono::steady_clock;

// One transaction as a session recorded it, before it gets its number.
struct Record {
  Transaction txn;
  std::vector<Op> ops;
  // The values of the reads, end to end; each read's count tells how many are its own. Reads of
  // {4, 5}, {} and {4, 5, 6} give 4 5 4 5 6 with counts 2, 0 and 3.
  std::vector<int64_t> values;
};

// What every session shares.
struct Shared {
  Shared(const DriverSettings& settings_, dbclient::StopFlag stop_)
      : settings(settings_),
        stop(stop_),
        start(Clock::now()),
        pool(settings_.keys, settings_.appends_per_key) {}

  // Held by reference, so the settings must outlive the run.
  const DriverSettings& settings;
  dbclient::StopFlag stop;
  // Set again once setup is done and before a thread starts; the sessions then read it without a
  // lock.
  Clock::time_point start;
  KeyPool pool;
  // Each session that stops at the transaction limit has taken a number it does not run, so this
  // can pass the limit: 8 sessions and 2000 transactions can leave 2008. Progress therefore uses
  // ended.
  std::atomic<uint64_t> claimed{0};
  std::atomic<uint64_t> ended{0};
  std::atomic<int> running{0};
  // One counter for the whole run, so no two appends write the same value and a value read points
  // to one write.
  std::atomic<int64_t> next_value{1};
  std::atomic<size_t> reconnects{0};
  std::atomic<size_t> unknown_reads{0};
  std::mutex mutex;
  common::Status failure;  // the first session's failure

  int64_t now_us() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  }
  void fail(const common::Status& status) {
    std::lock_guard<std::mutex> lock(mutex);
    // Later failures are dropped; they may merely follow from the first.
    if (failure.ok()) failure = status;
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(mutex);
    return !failure.ok();
  }
};

// One connection to the server and the exchange of one statement on it.
class Link {
 public:
  explicit Link(Shared& shared) : shared_(shared) {}
  ~Link() { close(); }

  common::Status open() {
    dbclient::ConnectOptions options;
    options.timeout_ms = CONNECT_TIMEOUT_MS;
    options.stop = shared_.stop;
    dbclient::Connection connection = dbclient::connect_server(shared_.settings.address, options);
    if (!connection.open()) return connection.status;
    fd_ = connection.fd;
    return common::Status();
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Sends statement and awaits its reply, recording both; false when no reply came (the
  // connection is then closed).
  bool exchange(const std::string& statement, Step& step) {
    // The statement and its time are stored before the connection is tested, so a step without a
    // reply still tells what was attempted. The reply time is set only when a reply came.
    step.statement = statement;
    step.sent_us = shared_.now_us();
    if (fd_ < 0) return false;
    dbclient::Exchange answer = dbclient::exchange(dbclient::PollTransport::instance(), fd_,
                                                   statement, REPLY_LIMIT_MS, shared_.stop);
    if (answer.status.ok()) {
      step.reply = std::move(answer.reply.text);
      while (!step.reply.empty() && step.reply.back() == '\0') step.reply.pop_back();
      step.replied_us = shared_.now_us();
      return true;
    }
    // A late reply left on this connection would be taken for the answer to the next statement, so
    // it is not used again.
    close();
    return false;
  }

  bool is_error(const std::string& reply) const {
    for (const std::string& prefix : shared_.settings.error_prefixes) {
      // A reply shorter than the prefix compares unequal, so it needs no length test.
      if (reply.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

 private:
  Shared& shared_;
  int fd_ = -1;
};

// Runs statement on its own (in autocommit) until the server takes it.
common::Status run_alone(Link& link, const std::string& statement) {
  std::string reply;
  for (int attempt = 0; attempt < INSERT_TRIES; ++attempt) {
    Step step;
    if (!link.exchange(statement, step)) {
      // Not tried again: the link is closed by now, and the server may have carried out the
      // statement before the reply was lost.
      return common::Status::failure("no reply to '" + statement + "'");
    }
    if (!link.is_error(step.reply)) return common::Status();
    reply = step.reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(INSERT_RETRY_MS));
  }
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return common::Status::failure("'" + statement + "' answered " + reply);
}

// Runs statement in a transaction of its own opened by begin, until one commits. A fresh key's
// row is made so, at the workload's level: a server whose guarantee holds only among transactions
// at that level (PostgreSQL's serializable) must order this one with the workload's.
common::Status run_in_transaction(Link& link, const std::string& begin,
                                  const std::string& statement) {
  std::string refused;
  for (int attempt = 0; attempt < INSERT_TRIES; ++attempt) {
    bool committed = true;
    // The three statements are one attempt: a refusal of one ends it, and the next attempt starts
    // again from begin.
    for (const std::string& sql : {begin, statement, std::string("commit")}) {
      Step step;
      if (!link.exchange(sql, step)) return common::Status::failure("no reply to '" + sql + "'");
      if (!link.is_error(step.reply)) continue;
      committed = false;
      // Kept before the rollback below reuses step and overwrites the reply.
      refused = step.reply;
      // A refused begin or statement is followed by a rollback so that the next attempt does not
      // start inside the old transaction; a refused commit is taken to have ended it.
      if (sql != "commit" && !link.exchange("rollback", step)) {
        return common::Status::failure("no reply to 'rollback'");
      }
      break;
    }
    if (committed) return common::Status();
    std::this_thread::sleep_for(std::chrono::milliseconds(INSERT_RETRY_MS));
  }
  while (!refused.empty() && refused.back() == '\n') refused.pop_back();
  return common::Status::failure("'" + statement + "' answered " + refused);
}

// One client of the server, run by one thread. Its records need no lock because run_stress takes
// them after that thread has been joined.
class Session {
 public:
  Session(Shared& shared, int number)
      : shared_(shared),
        number_(number),
        link_(shared),
        random_(shared.settings.seed * 1000003 + static_cast<uint64_t>(number)) {}

  std::vector<Record>& records() { return records_; }

  void run() {
    common::Status opened = link_.open();
    if (!opened.ok()) return shared_.fail(opened);
    const DriverSettings& s = shared_.settings;
    while (!dbclient::stop_requested(shared_.stop) && !shared_.failed()) {
      uint64_t n = shared_.claimed.fetch_add(1);
      // Numbers start at 0, so a limit of 2000 lets 0 to 1999 run; a limit of 0 means none.
      if (s.transactions > 0 && n >= s.transactions) break;
      if (s.time_limit_ms >= 0 && shared_.now_us() >= s.time_limit_ms * 1000) break;
      records_.push_back(transaction());
      shared_.ended.fetch_add(1);
      // A lost reply costs one transaction, not the session: it connects again and goes on.
      // Failing to reconnect ends the run.
      if (!link_open_) {
        shared_.reconnects.fetch_add(1);
        common::Status reopened = link_.open();
        if (!reopened.ok()) return shared_.fail(reopened);
        link_open_ = true;
      }
      // Replaces the keys whose last append this session claimed, also when the transaction
      // aborted, since nobody else was told to. The row must be committed before install publishes
      // the key, or other sessions would use a key without a row. These statements are not
      // recorded in the history.
      for (int slot : retired_) {
        int64_t key = shared_.pool.fresh_key();
        common::Status made =
            run_in_transaction(link_, s.begin_statement, insert_key_statement(s.workload, key));
        if (!made.ok()) return shared_.fail(made);
        shared_.pool.install(slot, key);
      }
      retired_.clear();
    }
  }

 private:
  // Sends one statement of the transaction; false when no reply came.
  bool step(Record& record, const std::string& statement) {
    // Added before the exchange so that a statement without a reply is recorded too.
    record.txn.steps.emplace_back();
    bool replied = link_.exchange(statement, record.txn.steps.back());
    if (!replied) link_open_ = false;
    return replied;
  }

  Op next_op() {
    const DriverSettings& s = shared_.settings;
    int slot = static_cast<int>(random_() % static_cast<uint64_t>(s.keys));
    Op op;
    // Even numbers try a write. If the slot's key is retiring, control falls through to a read of
    // that key, so reads come out somewhat more often than writes.
    if (random_() % 2 == 0) {
      bool retire = false;
      int64_t key = shared_.pool.claim_append(slot, retire);
      if (retire) retired_.push_back(slot);
      if (key >= 0) {
        op.kind = OpKind::WRITE;
        op.key = key;
        op.value = shared_.next_value.fetch_add(1);
        return op;
      }
    }
    op.kind = OpKind::READ;
    op.key = shared_.pool.key(slot);
    return op;
  }

  Record transaction() {
    const DriverSettings& s = shared_.settings;
    Record record;
    record.txn.session = number_;
    record.txn.begin_us = shared_.now_us();
    // Stays so unless finish learns otherwise; the early exits below rely on it, as no commit has
    // been sent by then.
    record.txn.outcome = Outcome::ABORTED;
    // Both ends are included: with 2 to 5 operations, the remainder by 4 is 0 to 3, giving 2 to 5.
    // ops_max must not be below ops_min.
    int ops =
        s.ops_min + static_cast<int>(random_() % static_cast<uint64_t>(s.ops_max - s.ops_min + 1));
    bool failed = !step(record, s.begin_statement) || link_.is_error(record.txn.steps.back().reply);
    for (int i = 0; i < ops && !failed; ++i) {
      Op op = next_op();
      std::string statement = op.kind == OpKind::READ
                                  ? read_statement(s.workload, op.key)
                                  : write_statement(s.workload, op.key, op.value);
      if (!step(record, statement)) {
        // Never committed; a write sent may still have been applied, so it stays in the history.
        if (op.kind == OpKind::WRITE) record.ops.push_back(op);
        break;
      }
      const std::string& reply = record.txn.steps.back().reply;
      failed = link_.is_error(reply);
      if (op.kind == OpKind::READ && !failed) {
        std::vector<int64_t> values;
        op.known = parse_read_reply(s.workload, reply, values);
        if (!op.known) shared_.unknown_reads.fetch_add(1);
        // Counts what was put in values even when the reply was not understood, so the next read's
        // values still start at the right place.
        op.count = static_cast<uint32_t>(values.size());
        record.values.insert(record.values.end(), values.begin(), values.end());
      } else if (op.kind == OpKind::READ) {
        op.known = false;
      }
      // A refused operation is recorded as well, a read among them marked as unknown; failed then
      // ends the loop.
      record.ops.push_back(op);
    }
    // Finishes only over a live connection. A refused statement forces a rollback; otherwise one
    // transaction in ROLLBACK_ONE_IN, on average, is rolled back on purpose, which gives the
    // history aborted writes.
    if (link_open_) finish(record, failed || random_() % ROLLBACK_ONE_IN == 0);
    if (!record.txn.steps.empty()) record.txn.begin_us = record.txn.steps.front().sent_us;
    for (const Step& step : record.txn.steps) {
      if (step.replied_us >= 0) record.txn.end_us = step.replied_us;
    }
    // An unanswered last statement leaves the end open: replies at 120 and 180 followed by a
    // commit without one give -1, not 180.
    if (!record.txn.steps.empty() && record.txn.steps.back().replied_us < 0) record.txn.end_us = -1;
    return record;
  }

  void finish(Record& record, bool rollback) {
    if (rollback) {
      step(record, "rollback");
      return;
    }
    if (!step(record, "commit")) {
      // The commit was sent but its answer is missing, so the server may or may not have carried
      // it out.
      record.txn.outcome = Outcome::UNDETERMINED;
      return;
    }
    if (!link_.is_error(record.txn.steps.back().reply)) record.txn.outcome = Outcome::COMMITTED;
  }

  Shared& shared_;
  int number_;
  Link link_;
  bool link_open_ = true;
  std::mt19937_64 random_;
  std::vector<Record> records_;
  std::vector<int> retired_;
};

common::Status set_up(Shared& shared) {
  Link link(shared);
  common::Status opened = link.open();
  if (!opened.ok()) return opened;
  const Workload workload = shared.settings.workload;
  for (const std::string& statement : setup_statements(workload)) {
    common::Status done = run_alone(link, statement);
    if (!done.ok()) return done;
  }
  // Makes rows for the keys KeyPool starts with, 1 to keys; its fresh keys go on from keys + 1.
  for (int key = 1; key <= shared.settings.keys; ++key) {
    common::Status done = run_alone(link, insert_key_statement(workload, key));
    if (!done.ok()) return done;
  }
  return common::Status();
}

// Calls the settings' progress every interval until no session runs.
void report_progress(Shared& shared) {
  const DriverSettings& s = shared.settings;
  if (!s.progress) return;
  constexpr int64_t POLL_MS = 50;
  Clock::time_point next = Clock::now() + std::chrono::milliseconds(s.progress_interval_ms);
  while (shared.running.load() > 0) {
    // Sleeps in short steps so that the end of the run is noticed within about 50 ms rather than
    // after a whole progress interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    if (Clock::now() < next || shared.running.load() == 0) continue;
    s.progress(shared.ended.load(), shared.now_us() / 1e6);
    // Counted from the planned time, not from now, so that the delays of polling do not add up.
    next += std::chrono::milliseconds(s.progress_interval_ms);
  }
}

}  // namespace

DriverResult run_stress(const DriverSettings& settings, dbclient::StopFlag stop) {
  DriverResult result;
  result.history.workload = settings.workload;
  Shared shared(settings, stop);
  result.status = set_up(shared);
  if (!result.status.ok()) return result;
  shared.start = Clock::now();
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < settings.sessions; ++i) {
    sessions.push_back(std::make_unique<Session>(shared, i + 1));
  }
  std::vector<std::thread> threads;
  // Set before the first thread starts; otherwise report_progress could find 0 and return at once,
  // or a quick session could count down first.
  shared.running = settings.sessions;
  for (auto& session : sessions) {
    // Refers to the element inside the vector, so sessions must be complete before this loop and
    // must not grow while the threads run.
    threads.emplace_back([&session, &shared] {
      session->run();
      shared.running.fetch_sub(1);
    });
  }
  report_progress(shared);
  for (std::thread& thread : threads) thread.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - shared.start).count();
  // Needs no lock now that the threads are joined. The records are still merged after a failure,
  // so the result holds what was done up to then.
  result.status = shared.failure;
  result.reconnects = shared.reconnects.load();
  result.unknown_reads = shared.unknown_reads.load();
  std::vector<Record> records;
  for (auto& session : sessions) {
    for (Record& record : session->records()) records.push_back(std::move(record));
  }
  // Numbers follow the time of the first statement sent; records with equal times stay in session
  // order.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.txn.begin_us < b.txn.begin_us;
  });
  int64_t id = 0;
  for (Record& record : records) {
    record.txn.id = ++id;
    add_transaction(result.history, std::move(record.txn), record.ops, record.values);
  }
  if (result.status.ok()) {
    Link link(shared);
    if (link.open().ok()) {
      common::Status dropped = run_alone(link, teardown_statement(settings.workload));
      (void)dropped;  // a table left behind is dropped by the next run's setup
    }
  }
  return result;
}

}  // namespace stress
