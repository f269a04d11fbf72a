#pragma once
// One client of a crash cycle: draws operations, sends their statements one at a time on its own
// connection and records every statement and reply with its times, until the server is killed
// under it (the connection ends) or it is told to stop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crash/workload.h"

namespace crash {

using Clock = std::chrono::steady_clock;

// One statement sent: when (microseconds from the cycle's start) and what came back.
struct StatementRecord {
  size_t operation = 0;  // index into ClientLog::operations
  size_t statement = 0;  // index into that operation's statements
  int64_t sent_us = 0;
  int64_t replied_us = -1;  // -1: no reply came
  std::string reply;
};

// Everything one client did in a cycle.
struct ClientLog {
  std::vector<Operation> operations;  // their states set from the replies
  std::vector<StatementRecord> statements;
  std::string ended;  // how the client's run ended ("the server closed the connection", ...)
};

// True for the reply OK (with or without its line feed).
bool is_ok_reply(const std::string& reply);

// Runs operations of client on the connected socket fd (not closed here) until the connection
// ends or stop is set, with random drawing them and ids numbering them. Times are measured
// from start. A refused statement inside a transaction is followed by a rollback, which belongs
// to the same operation. Each receive waits at most REPLY_POLL_MS before stop is looked at.
void run_client(int fd, int client, std::mt19937_64 random, IdCounters& ids,
                Clock::time_point start, const std::atomic<bool>& stop, ClientLog& log);

// How long a client waits for a reply before it looks at its stop flag again.
constexpr int REPLY_POLL_MS = 50;

// The number of statements of logs in flight at kill_us: sent at or before it, with no reply
// received by then (none at all, or one that was read after the kill: a reply the server sent
// just before it, which the client had not taken yet).
int64_t statements_in_flight(const std::vector<ClientLog>& logs, int64_t kill_us);

}  // namespace crash
