#pragma once
// LoadProgress: what the load shows while it runs. On a terminal, one bar redrawn in place (rows
// loaded of rows to load, rows per second, time left); otherwise one plain line per table when it
// is done. Rows to load are estimated from the bytes still to read until the load ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tpcc {

class LoadProgress {
 public:
  // out must outlive the object; total_bytes: the bytes of every table's data lines.
  LoadProgress(std::FILE* out, bool bar, long long total_bytes);
  ~LoadProgress();  // stop()

  // Counts rows (and the bytes of their lines) as loaded; thread-safe.
  void add(long long rows, long long bytes);
  // A table is completely loaded, seconds after the load began; thread-safe.
  void table_done(const std::string& table, long long rows, double seconds);
  // Stops the bar's redraws and ends its line.
  void stop();

  long long rows() const { return rows_.load(); }

 private:
  void draw();
  void redraw_loop();

  std::FILE* out_;
  bool bar_;
  long long total_bytes_;
  std::atomic<long long> rows_{0};
  std::atomic<long long> bytes_{0};
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;  // guards out_, stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread redraw_;
};

}  // namespace tpcc
