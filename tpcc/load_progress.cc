/*
 * Shows how far a load has come while several threads report to it. Workers add to two atomic
 * counters without taking the mutex. In bar mode a thread owned by the object turns the counters
 * into a redrawn line until stop() ends it; otherwise no thread runs and table_done() prints.
 */
#include "tpcc/load_progress.h"

namespace tpcc {

namespace {

constexpr int BAR_WIDTH = 30;
constexpr std::chrono::milliseconds REDRAW_EVERY{250};

}  // namespace

LoadProgress::LoadProgress(std::FILE* out, bool bar, long long total_bytes)
    : out_(out), bar_(bar), total_bytes_(total_bytes), start_(std::chrono::steady_clock::now()) {
  if (bar_) redraw_ = std::thread([this] { redraw_loop(); });
}

LoadProgress::~LoadProgress() { stop(); }

void LoadProgress::add(long long rows, long long bytes) {
  rows_ += rows;
  bytes_ += bytes;
}

void LoadProgress::table_done(const std::string& table, long long rows, double seconds) {
  if (bar_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(out_, "loaded %-10s %10lld rows, done %.1f s into the load\n", table.c_str(), rows,
               seconds);
  std::fflush(out_);
}

void LoadProgress::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The destructor calls this again after an explicit stop, and the second call must not draw
    // another line.
    if (stopping_) return;
    // Set under the mutex, so the redraw thread cannot miss it between testing the flag and going
    // to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  if (redraw_.joinable()) {
    redraw_.join();
    // Drawn after the join, so nothing else draws and the bar ends on the final counts.
    draw();
    std::fputc('\n', out_);
    std::fflush(out_);
  }
}

void LoadProgress::draw() {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  long long rows = rows_.load();
  long long bytes = bytes_.load();
  // With 50 of 200 bytes done after 10 s and 1000 rows, the estimate is 4000 rows and 30 s are
  // left.
  double done = total_bytes_ > 0 ? static_cast<double>(bytes) / total_bytes_ : 1.0;
  long long estimate = done > 0 ? static_cast<long long>(rows / done) : 0;
  double rate = seconds > 0 ? rows / seconds : 0;
  double left = done > 0 && done < 1 ? seconds * (1 - done) / done : 0;
  int filled = static_cast<int>(done * BAR_WIDTH);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(BAR_WIDTH - filled), ' ');
  std::fprintf(out_, "\r[%s] %lld of ~%lld rows, %.0f rows/s, %.0f s left   ", bar.c_str(), rows,
               estimate, rate, left);
  std::fflush(out_);
}

void LoadProgress::redraw_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    draw();
    wake_.wait_for(lock, REDRAW_EVERY, [this] { return stopping_; });
  }
}

}  // namespace tpcc
