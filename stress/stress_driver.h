#pragma once
// The run: sessions, each on a connection of its own, run random short transactions of reads and
// writes of unique values on the keys of a KeyPool, as fast as the server answers, and record
// every statement, reply and time into a History.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/connection.h"
#include "common/status.h"
#include "stress/history.h"

namespace stress {

struct DriverSettings {
  dbclient::ServerAddress address;
  Workload workload = Workload::APPEND;
  int sessions = 8;
  uint64_t transactions = 10000;  // in all; 0: no limit (time_limit_ms must be set)
  int64_t time_limit_ms = -1;     // no transaction starts after it; -1: none
  int keys = 10;
  int ops_min = 1;
  int ops_max = 4;
  int appends_per_key = 100;
  std::string begin_statement = "begin";
  uint64_t seed = 0;
  std::vector<std::string> error_prefixes = {"ERROR", "ABORTED"};
  // Called on the calling thread every progress_interval_ms while the sessions run, with the
  // transactions ended so far and the seconds since the start; none when empty.
  std::function<void(uint64_t ended, double seconds)> progress;
  int64_t progress_interval_ms = 10000;
};

// A statement whose reply has not come after this long is given up and its connection closed:
// long enough for any lock wait a server resolves itself (PostgreSQL's deadlock_timeout defaults
// to one second), short enough that a stuck server ends the run.
constexpr int64_t REPLY_LIMIT_MS = 30000;

// One transaction in twenty ends with rollback rather than commit, so that reads of aborted
// writes can show.
constexpr int ROLLBACK_ONE_IN = 20;

struct DriverResult {
  common::Status status;  // fails when the run could not be made (no connection, a failed setup)
  History history;        // transactions numbered T1, T2, ... in the order they began
  double seconds = 0;
  size_t reconnects = 0;     // connections given up (no reply) and made again
  size_t unknown_reads = 0;  // reads whose reply was not of the expected shape
};

// Runs the workload on the server at settings.address until settings.transactions have run,
// the time limit passes or stop is set. Makes the table first (dropping an old one) and drops it
// at the end.
DriverResult run_stress(const DriverSettings& settings, dbclient::StopFlag stop);

}  // namespace stress
