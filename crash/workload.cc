/*
 * Turns a seed into the SQL that clients send in a crash cycle. stream_of gives a cycle's client
 * its number, random_for makes a generator from seed and stream, and next_operation draws
 * operations from it one by one, taking ids from the caller's counters. Generator and counters are
 * the only state carried between calls, so repeating an operation needs both at the same point.
 * The statements of setup_statements have to run first, because transfers and counter steps update
 * rows that must already exist.
 */
#include "crash/workload.h"

namespace crash {

std::vector<std::string> setup_statements(int clients) {
  std::vector<std::string> statements = {
      "create table conctest_log (id integer primary key, client integer)",
      "create table conctest_group (id integer primary key, grp integer)",
      "create table conctest_transfer (id integer primary key, src integer, dst integer, "
      "amount integer)",
      "create table conctest_account (id integer primary key, balance integer)",
      "create table conctest_counter (client integer primary key, value integer)",
  };
  for (int account = 1; account <= ACCOUNTS; ++account) {
    statements.push_back("insert into conctest_account values (" + std::to_string(account) + ", " +
                         std::to_string(INITIAL_BALANCE) + ")");
  }
  // A counter step is an update, which would succeed and change nothing if its client had no row
  // here.
  for (int client = 0; client < clients; ++client) {
    statements.push_back("insert into conctest_counter values (" + std::to_string(client) + ", 0)");
  }
  return statements;
}

std::mt19937_64 random_for(uint64_t seed, uint64_t stream) {
  // splitmix64 of the two, so that neighbouring streams start far apart.
  uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return std::mt19937_64(z ^ (z >> 31));
}

// Each cycle has 1000 streams, the first for the kill time and the rest for clients 0 to 998.
// Cycle 3 gives 3000 for client -1 and 3003 for client 2; a client 999 would get 4000, the kill
// stream of cycle 4.
uint64_t stream_of(int64_t cycle, int client) {
  return static_cast<uint64_t>(cycle) * 1000 + static_cast<uint64_t>(client + 1);
}

// Uses a generator of its own, so the clients' draws don't depend on it. Both bounds can be drawn,
// and min_ms must not be above max_ms.
int64_t draw_kill_ms(uint64_t seed, int64_t cycle, int64_t min_ms, int64_t max_ms) {
  std::mt19937_64 random = random_for(seed, stream_of(cycle, -1));
  return std::uniform_int_distribution<int64_t>(min_ms, max_ms)(random);
}

namespace {

int64_t draw(std::mt19937_64& random, int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(random);
}

}  // namespace

Operation next_operation(std::mt19937_64& random, int client, IdCounters& ids) {
  Operation operation;
  operation.client = client;
  const std::string c = std::to_string(client);
  int64_t pick = draw(random, 0, 9);  // 4 in 10 log inserts, 2 in 10 of each other kind
  if (pick < 4) {
    operation.kind = OperationKind::LOG_INSERT;
    operation.id = ids.base + ++ids.log;
    operation.statements = {"insert into conctest_log values (" + std::to_string(operation.id) +
                            ", " + c + ")"};
  } else if (pick < 6) {
    operation.kind = OperationKind::GROUP_INSERT;
    operation.id = ids.base + ++ids.group;
    operation.statements = {"begin"};
    int64_t rows = draw(random, 2, 4);
    for (int64_t i = 0; i < rows; ++i) {
      // Rows count on across groups, apart from the group ids: after a first group of 3 rows, the
      // second group has id base + 2 and its rows start at base + 4.
      int64_t row = ids.base + ++ids.group_row;
      operation.row_ids.push_back(row);
      operation.statements.push_back("insert into conctest_group values (" + std::to_string(row) +
                                     ", " + std::to_string(operation.id) + ")");
    }
    operation.statements.push_back("commit");
  } else if (pick < 8) {
    operation.kind = OperationKind::TRANSFER;
    operation.id = ids.base + ++ids.transfer;
    operation.source = static_cast<int>(draw(random, 1, ACCOUNTS));
    // Draws from one account fewer and then steps over the source, so the two differ and the other
    // accounts stay equally likely: with source 3, draws 1, 2, 3 and 7 become 1, 2, 4 and 8.
    operation.destination = static_cast<int>(draw(random, 1, ACCOUNTS - 1));
    if (operation.destination >= operation.source) ++operation.destination;
    operation.amount = draw(random, 1, 100);
    const std::string amount = std::to_string(operation.amount);
    operation.statements = {"begin",
                            "insert into conctest_transfer values (" +
                                std::to_string(operation.id) + ", " +
                                std::to_string(operation.source) + ", " +
                                std::to_string(operation.destination) + ", " + amount + ")",
                            "update conctest_account set balance = balance - " + amount +
                                " where id = " + std::to_string(operation.source),
                            "update conctest_account set balance = balance + " + amount +
                                " where id = " + std::to_string(operation.destination),
                            "commit"};
  } else {
    // Leaves id at 0, since a step changes its client's one row and adds none.
    operation.kind = OperationKind::COUNTER;
    operation.statements = {
        "begin", "update conctest_counter set value = value + 1 where client = " + c, "commit"};
  }
  return operation;
}

std::string describe(const Operation& operation) {
  switch (operation.kind) {
    case OperationKind::LOG_INSERT:
      return "log insert " + std::to_string(operation.id);
    case OperationKind::GROUP_INSERT:
      return "group " + std::to_string(operation.id) + " (" +
             std::to_string(operation.row_ids.size()) + " rows)";
    case OperationKind::TRANSFER:
      return "transfer " + std::to_string(operation.id) + " (" + std::to_string(operation.amount) +
             " from account " + std::to_string(operation.source) + " to " +
             std::to_string(operation.destination) + ")";
    case OperationKind::COUNTER:
      return "counter step of client " + std::to_string(operation.client);
  }
  return "operation";
}

}  // namespace crash
