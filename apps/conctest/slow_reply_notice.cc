/*
 * Times the wait for each reply on a second thread, which shares one deadline with the observer
 * hooks under mutex_. Sending a statement sets the deadline and wakes the thread; a reply just
 * clears armed_, which the thread notices at its next wake-up. Once the line is written the thread
 * ends, and later statements no longer arm it.
 */
#include "apps/conctest/slow_reply_notice.h"

#include <cstdlib>

#include "common/option_reader.h"

namespace conctest {

int64_t slow_reply_notice_ms() {
  const char* given = std::getenv(SLOW_REPLY_NOTICE_ENV);
  if (given == nullptr) return SLOW_REPLY_NOTICE_MS;
  std::optional<uint64_t> ms = common::parse_decimal(given, 1, 3'600'000);
  return ms ? static_cast<int64_t>(*ms) : SLOW_REPLY_NOTICE_MS;
}

std::string slow_reply_line(const std::string& label, int64_t after_ms) {
  // Whole seconds are shown as such: 10000 gives "10 s", but 1500 gives "1500 ms".
  std::string waited = after_ms % 1000 == 0 ? std::to_string(after_ms / 1000) + " s"
                                            : std::to_string(after_ms) + " ms";
  return "conctest: " + label + " has had no reply for " + waited +
         "; without -w, a step that waits on a lock blocks the run; give -w MS\n";
}

SlowReplyNotice::SlowReplyNotice(int64_t after_ms, std::FILE* err, RunObserver* next)
    : after_ms_(after_ms), err_(err), next_(next), thread_([this] { watch(); }) {}

SlowReplyNotice::~SlowReplyNotice() {
  {
    // Set under the lock, so the change cannot fall between the thread's check and its wait, which
    // would lose the wake-up and hang the join.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void SlowReplyNotice::statement_sent(size_t session, std::optional<size_t> step,
                                     const std::string& label, const std::string& sql) {
  // Called before the deadline is set, so time spent in next_ does not count as waiting.
  if (next_ != nullptr) next_->statement_sent(session, step, label, sql);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (told_) return;
    armed_ = true;
    due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(after_ms_);
    label_ = label;
  }
  changed_.notify_one();
}

void SlowReplyNotice::reply_received(size_t session, const std::string& reply) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }
  if (next_ != nullptr) next_->reply_received(session, reply);
}

common::Status SlowReplyNotice::permutation_starts(size_t permutation,
                                                   dbclient::ServerAddress& address) {
  return next_ != nullptr ? next_->permutation_starts(permutation, address) : common::Status();
}

void SlowReplyNotice::step_waited(size_t step) {
  if (next_ != nullptr) next_->step_waited(step);
}

std::vector<std::string> SlowReplyNotice::permutation_ended(size_t permutation) {
  return next_ != nullptr ? next_->permutation_ended(permutation) : std::vector<std::string>{};
}

void SlowReplyNotice::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && !told_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    // The wait releases the lock, so due_ may move meanwhile; the copy shows whether a timeout
    // belongs to the statement still awaited.
    std::chrono::steady_clock::time_point due = due_;
    if (changed_.wait_until(lock, due) != std::cv_status::timeout) continue;
    if (armed_ && due_ == due && !stopping_) {
      told_ = true;
      std::fputs(slow_reply_line(label_, after_ms_).c_str(), err_);
      std::fflush(err_);
    }
  }
}

}  // namespace conctest
