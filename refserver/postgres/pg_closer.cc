#include "refserver/postgres/pg_closer.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace refserver {

// The work handed over, in order: a cancel request or a connection to close.
struct PgCloser::Queue {
  struct Job {
    PGcancel* request = nullptr;
    PGconn* conn = nullptr;
  };

  // Runs the jobs until the queue is empty and `ending` is set.
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return !jobs.empty() || ending; });
      if (jobs.empty()) return;
      const Job job = jobs.front();
      jobs.pop_front();
      busy = true;
      lock.unlock();
      if (job.request != nullptr) {
        char error[256];
        PQcancel(job.request, error, sizeof(error));  // blocks until the server took it
        PQfreeCancel(job.request);
      }
      if (job.conn != nullptr) PQfinish(job.conn);
      lock.lock();
      busy = false;
      changed.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool busy = false;    // the thread runs a job taken off the queue
  bool ending = false;  // the owner is gone: the thread ends once the queue is empty
};

PgCloser::PgCloser() : queue_(std::make_shared<Queue>()) {
  std::thread([queue = queue_] { queue->work(); }).detach();
}

PgCloser::~PgCloser() {
  std::unique_lock lock(queue_->mutex);
  queue_->ending = true;
  queue_->changed.notify_all();
  queue_->changed.wait_for(lock, CLOSER_WAIT_LIMIT,
                           [this] { return queue_->jobs.empty() && !queue_->busy; });
}

void PgCloser::cancel(PGcancel* request) {
  if (request == nullptr) return;
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back({request, nullptr});
  queue_->changed.notify_all();
}

void PgCloser::close(PGconn* conn) {
  if (conn == nullptr) return;
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back({nullptr, conn});
  queue_->changed.notify_all();
}

}  // namespace refserver
