#pragma once
// SlowReplyNotice: the one hint of a run without -w that it may be held by a lock. Such a run (the
// default run, and -t without -w) waits for every reply without limit, so a step that waits on a
// lock holds it for ever; this observer watches each statement sent on a session's connection
// and, when one has had no reply for after_ms, writes one line on err naming the statement's step
// and -w. It writes at most one line per run and changes nothing of the run: the same bytes are
// sent, the same log or transcript written. Every hook is passed on to the run's own observer,
// when there is one.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conctest/run_observer.h"

namespace conctest {

// How long a reply may take before the notice: well beyond any prompt reply, short enough that
// a user who wonders why nothing happens learns it before giving up.
constexpr int64_t SLOW_REPLY_NOTICE_MS = 10'000;

// The environment variable that sets another time (a whole number of milliseconds, at least 1),
// for tests that cannot wait ten seconds; anything else leaves SLOW_REPLY_NOTICE_MS.
constexpr const char* SLOW_REPLY_NOTICE_ENV = "CONCTEST_SLOW_REPLY_NOTICE_MS";

// SLOW_REPLY_NOTICE_MS, or the time SLOW_REPLY_NOTICE_ENV gives.
int64_t slow_reply_notice_ms();

// "conctest: LABEL has had no reply for N s; without -w, a step that waits on a lock blocks the
// run; give -w MS" (N in ms below a second) and a line feed.
std::string slow_reply_line(const std::string& label, int64_t after_ms);

class SlowReplyNotice : public RunObserver {
 public:
  // err, and next when not null, must outlive the notice. Starts the watching thread.
  SlowReplyNotice(int64_t after_ms, std::FILE* err, RunObserver* next = nullptr);
  // Stops and joins the watching thread.
  ~SlowReplyNotice() override;
  SlowReplyNotice(const SlowReplyNotice&) = delete;
  SlowReplyNotice& operator=(const SlowReplyNotice&) = delete;

  // Starts the watch on this statement, in place of the one before.
  void statement_sent(size_t session, std::optional<size_t> step, const std::string& label,
                      const std::string& sql) override;
  // Ends the watch.
  void reply_received(size_t session, const std::string& reply) override;
  // Passed on to next.
  common::Status permutation_starts(size_t permutation, dbclient::ServerAddress& address) override;
  void step_waited(size_t step) override;
  std::vector<std::string> permutation_ended(size_t permutation) override;

 private:
  void watch();

  const int64_t after_ms_;
  std::FILE* const err_;
  RunObserver* const next_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;  // a statement is awaited
  std::chrono::steady_clock::time_point due_;
  std::string label_;
  bool told_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is set
};

}  // namespace conctest
