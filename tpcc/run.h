#pragma once
// The run: T terminals, each on its own thread and connection, bound to a warehouse and
// district, drawing transactions by the mix and running them (with keying and think times when
// asked), an error reply retried with the same inputs up to MAX_RETRIES times; a progress line
// every interval; the figures of the measured period at the end. Before each retry a terminal
// waits a random time of up to 2, 4, 8, ... ms (at most 1,000 ms) after its first, second, third
// abort; the latency of a transaction includes its retries and these waits.

#include <cstdio>
#include <functional>
#include <string>

#include "client/connection.h"
#include "common/status.h"
#include "tpcc/run_stats.h"
#include "tpcc/transactions.h"

namespace tpcc {

constexpr int MAX_RETRIES = 10;
constexpr int MAX_TERMINALS = 1000;
// --warehouses not given: a run or a check covers all the warehouses the server holds
// (resolve_warehouses).
constexpr int WAREHOUSES_NOT_GIVEN = 0;

struct RunOptions {
  dbclient::ServerAddress address;
  int terminals = 0;  // 0: 10 per warehouse
  double duration_s = 60;
  double warmup_s = 0;
  int mix[TX_TYPES] = {10, 10, 1, 1, 1};  // the deck's cards (TPCC_DECK; --mix: 100 cards)
  bool wait = false;                      // TPC-C's keying and think times
  uint64_t seed = 1;
  SqlMode mode = SqlMode::STANDARD;
  double progress_s = 10;       // a progress line this often
  std::string begin = "begin";  // the statement that starts every transaction (--begin)
  // --part K/N: home warehouses of the K-th of N ranges only (remote ones from all), and the
  // terminals' inputs streams of their own; parts == 0: the whole run.
  int part = 0;
  int parts = 0;
};

// How one transaction ended after its retries.
struct Attempts {
  TxResult result;  // the last attempt's
  int retries = 0;
  bool abandoned = false;  // on_abort asked for no more attempts before the last was made
};

// Runs attempt until it commits, rolls back as intended or breaks, at most 1 + max_retries times;
// every ERROR_REPLY is passed to on_abort first, which returns whether to go on (false: the run
// is ending and the transaction is abandoned).
Attempts run_with_retries(const std::function<TxResult()>& attempt, int max_retries,
                          const std::function<bool(const TxResult&)>& on_abort);

// TPC-C's keying time before a transaction of type (18, 3, 2, 2, 2 s), and its think time after
// it for a uniform draw unit in [0, 1): negative exponential with means 12, 12, 10, 5, 5 s, cut
// at ten times the mean. Used with --wait.
double keying_time_s(TxType type);
double think_time_s(TxType type, double unit);

// The interval of the report's series: 10 s, or a tenth of a run shorter than 100 s (at least 1 s).
double series_interval(double duration_s);

// Runs the benchmark on warehouses 1..warehouses (--warehouses, or WAREHOUSES_NOT_GIVEN: all the
// server holds). On success the figures are in summary and the scale used in scale; fails with
// one line, before any terminal starts, when the scale cannot be told (read_scale: no tables, no
// warehouse) or the server holds fewer warehouses than given (resolve_warehouses); and when a
// terminal's connection cannot be opened or breaks. Transactions that failed after their retries
// do not fail the run: they are in summary (failed_in_run, first_failure).
common::Status run_benchmark(const RunOptions& options, int warehouses, const ReplyRules& rules,
                             const ReplyReader& reader, std::FILE* progress, Summary& summary,
                             Scale& scale);

// The home warehouses of a run's terminals: terminal t (from 0) has warehouse first + t % count.
// count is 0 when the run has more parts than warehouses. Its streams are drawn from its number
// (stream_seed of the run's seed and 2 * number, 2 * number + 1): t * parts + part - 1 in part K
// of N (t in a whole run), so that no two terminals of the parts of one run share a stream,
// whatever the number of terminals each part runs.
struct HomeWarehouses {
  int first;
  int count;
  uint64_t part_index;  // K - 1 (0 in a whole run)
  uint64_t parts;       // N (1 in a whole run)
  uint64_t terminal_number(int t) const { return static_cast<uint64_t>(t) * parts + part_index; }
};
HomeWarehouses home_warehouses(const RunOptions& options, int warehouses);

// Reads the scale over session: the warehouses are those of the warehouse table (1 to the
// highest w_id), the items and customers per district those of the load's tpcc_scale (datagen's
// full population when that table is not there, as after a load by other means). Fails with one
// line when the warehouse table cannot be read or is empty (no load was made), or when the
// connection breaks.
common::Status read_scale(Session& session, Scale& scale);

// The warehouses a run or a check covers, the one place where "not given" is resolved: given
// (--warehouses), or when given is WAREHOUSES_NOT_GIVEN all the server holds, held (read_scale's,
// which fails when the server holds none). Fails with "--warehouses N, but the server holds
// warehouses 1 to M" when given is more than held.
common::Status resolve_warehouses(int given, int held, int& warehouses);

// Draws the inputs of a transaction of type for the terminal of warehouse w_id, district d_id and
// returns the attempt that runs them on tx (which must outlive it). New-Order, Payment and
// Order-Status draw their district (uniform 1 to 10); Stock-Level takes the terminal's.
std::function<TxResult()> draw_transaction(TxType type, Transactions& tx, InputGenerator& inputs,
                                           int w_id, int d_id);

}  // namespace tpcc
