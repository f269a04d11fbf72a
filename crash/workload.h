#pragma once
// The workload of a crash cycle as plain data: the tool's own tables, the operations each client
// runs on them (a logged id, a group of rows, a transfer between accounts, a counter step), each
// with the statements it sends, and what became of each operation by the time of the kill.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace crash {

// The accounts that transfers move amounts between, and what each holds at the start: the sum
// (ACCOUNTS * INITIAL_BALANCE) never changes.
constexpr int ACCOUNTS = 8;
constexpr int64_t INITIAL_BALANCE = 1000;

// Ids are unique over the whole run: cycle * CYCLE_IDS + client * CLIENT_IDS + n, n from 1, so
// that each client's ids of a cycle form one dense range the checks read window by window.
constexpr int64_t CLIENT_IDS = 1'000'000;
constexpr int64_t CYCLE_IDS = 1'000 * CLIENT_IDS;

// The statements that make the tool's tables (names start conctest_, which no user table of a
// server under test is expected to have) and their first rows, for clients 0 to clients - 1.
std::vector<std::string> setup_statements(int clients);

enum class OperationKind { LOG_INSERT, GROUP_INSERT, TRANSFER, COUNTER };

// What became of an operation, from the replies its client received.
enum class OperationState {
  UNFINISHED,    // its commit (or its single statement) was never sent: nothing may be kept
  ACKNOWLEDGED,  // its commit (or its single statement) was answered OK: all must be kept
  IN_FLIGHT,     // its commit (or its single statement) was sent and no reply came: either way
  REFUSED,       // answered with anything but OK (an error, an abort): nothing may be kept
};

struct Operation {
  OperationKind kind = OperationKind::LOG_INSERT;
  int client = 0;
  int64_t id = 0;                // the log id, the group id or the transfer id
  std::vector<int64_t> row_ids;  // GROUP_INSERT: the ids of its rows
  int source = 0;                // TRANSFER: the accounts and the amount moved
  int destination = 0;
  int64_t amount = 0;
  std::vector<std::string> statements;  // in order; a transaction's last is its commit
  OperationState state = OperationState::UNFINISHED;
  int64_t acknowledged_us = -1;  // ACKNOWLEDGED: when its OK came, from the cycle's start
};

// A client's next ids of a cycle, one counter per table.
struct IdCounters {
  int64_t base = 0;  // cycle * CYCLE_IDS + client * CLIENT_IDS
  int64_t log = 0;   // the last used of each
  int64_t group = 0;
  int64_t group_row = 0;
  int64_t transfer = 0;
};

// Draws a client's next operation with random, taking its ids from ids. The same random state
// draws the same operations.
Operation next_operation(std::mt19937_64& random, int client, IdCounters& ids);

// A random state for a stream of the run: the same seed and stream give the same draws.
std::mt19937_64 random_for(uint64_t seed, uint64_t stream);

// The random stream of a cycle's client (0 to clients - 1), and the one of its kill time (-1).
uint64_t stream_of(int64_t cycle, int client);

// How long cycle's workload runs before the kill, drawn between min_ms and max_ms from seed.
int64_t draw_kill_ms(uint64_t seed, int64_t cycle, int64_t min_ms, int64_t max_ms);

// "log insert 17000001000005", "group 17000001000002 (3 rows)", "transfer 17000001000001 (40
// from account 2 to 5)", "counter step of client 1": how a finding names an operation.
std::string describe(const Operation& operation);

}  // namespace crash
