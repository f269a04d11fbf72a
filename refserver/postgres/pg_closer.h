// Sends PostgreSQL's cancel requests and closes PostgreSQL connections on a thread of its own:
// libpq's cancel request waits until the PostgreSQL server has taken it, which the serving loop
// must never wait for, however long that server takes to answer.
#pragma once

#include <chrono>
#include <memory>

struct pg_cancel;
struct pg_conn;

namespace refserver {

// How long the destruction of a PgCloser waits for the work handed to it: a PostgreSQL server
// that has not taken a cancel request by then is not waited for any longer.
constexpr std::chrono::seconds CLOSER_WAIT_LIMIT{10};

class PgCloser {
 public:
  PgCloser();
  // Waits until everything handed over is done, at most CLOSER_WAIT_LIMIT; work still left
  // then (a server that does not answer) goes on on its thread until the process ends.
  ~PgCloser();
  PgCloser(const PgCloser&) = delete;
  PgCloser& operator=(const PgCloser&) = delete;

  // Takes `request` (from PQgetCancel), sends it and frees it, after everything handed over
  // before. Returns at once.
  void cancel(pg_cancel* request);

  // Takes `conn` and closes it with PQfinish once everything handed over before is done, so
  // that a cancel request handed over first reaches the server while its connection is open:
  // a connection closed first lets its statement run on until PostgreSQL notices, and the
  // locks another connection closes with could let it commit meanwhile. Returns at once.
  void close(pg_conn* conn);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;  // shared with the thread, which may outlive this object
};

}  // namespace refserver
