/*
 * Runs the benchmark with one thread and one session per terminal, through a warm-up and a
 * measured period, and gathers the figures into a Summary. run_benchmark reads the scale over a
 * probe connection, settles the home warehouses and terminal count, opens all sessions, and only
 * then sets the clock and starts the threads. The terminals share the clock, stop flag, statistics
 * and delivery hints, while the calling thread prints progress. At the end it stops and joins them
 * before it reads the results. The remaining functions draw inputs, retry aborted transactions,
 * compute waits and divide the warehouses among drivers.
 */
#include "tpcc/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "generator/population.h"
#include "tpcc/terminal_loop.h"

namespace tpcc {

namespace {

using Clock = std::chrono::steady_clock;

// TPC-C's keying times and mean think times in seconds, by transaction type.
constexpr double KEYING_S[TX_TYPES] = {18, 3, 2, 2, 2};
// Both tables are indexed by the integer value of TxType, so their entries must stay in the enum's
// order.
constexpr double THINK_MEAN_S[TX_TYPES] = {12, 12, 10, 5, 5};
// What the terminals share: the run's clock, the stop flag they sleep on, and the first broken
// connection.
class RunControl : public RunClock {
 public:
  // The measured period starts at start.
  explicit RunControl(Clock::time_point start) : start_(start) {}
  // Negative during the warm-up, because start_ then lies ahead: with a warm-up of 30 s it begins
  // near -30 and reaches 0 as measuring starts.
  double now_s() override { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  // True when the whole time passed, false when the stop came first or was already set. The
  // predicate is tested before waiting and after each wake-up, so neither an earlier stop nor a
  // spurious wake-up is mistaken.
  bool sleep(double seconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_; });
  }
  // The flag changes under the mutex so that a sleeper cannot test it, miss the notification and
  // then sleep on. The notification follows the unlock, so woken threads need not wait for this
  // one.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
  }
  bool stopped() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }
  // Only the first error is kept. The lock is released before stop() because that takes the same
  // mutex, which is not recursive, and would deadlock.
  void fail(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (error_.empty()) error_ = text;
    }
    stop();
  }
  std::string error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  // Keeps the last error reply of the first transaction that failed after its retries.
  void note_failure(const char* type, const std::string& reply) {
    // Unlike fail, this leaves the run going.
    std::lock_guard<std::mutex> lock(mutex_);
    if (first_failure_.empty()) first_failure_ = std::string(type) + ": " + reply;
  }
  std::string first_failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_failure_;
  }

 private:
  // Set before any terminal starts and never changed, so now_s reads it without the lock; mutex_
  // guards stop_, error_ and first_failure_.
  const Clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::string error_;
  std::string first_failure_;
};

// One line of what ended in the interval that ends elapsed_s into the run (warm-up included).
std::string progress_line(const IntervalFigures& f, double elapsed_s) {
  char line[512];
  // Counts are scaled to a minute: 50 transactions in a 10 s interval print as 300. An interval of
  // no length gives 0 instead of a division by zero.
  double minutes = (f.to_s - f.from_s) / 60;
  auto rate = [&](TxType type) {
    return minutes > 0 ? static_cast<double>(f.counts[static_cast<int>(type)]) / minutes : 0.0;
  };
  std::snprintf(line, sizeof line,
                "%5.0f s%s: per minute NO %.0f P %.0f OS %.0f D %.0f SL %.0f, aborts %lld, "
                "p90 %.1f ms, p99 %.1f ms\n",
                elapsed_s, f.warmup ? " (warm-up)" : "", rate(TxType::NEW_ORDER),
                rate(TxType::PAYMENT), rate(TxType::ORDER_STATUS), rate(TxType::DELIVERY),
                rate(TxType::STOCK_LEVEL), f.aborts, f.latency_ms.p90, f.latency_ms.p99);
  return line;
}

}  // namespace

// The inputs are drawn once, here, and the returned function only executes them, so a retry
// repeats the same transaction. The shared pointer keeps them alive after this call; tx is held by
// reference and must outlive the function.
std::function<TxResult()> draw_transaction(TxType type, Transactions& tx, InputGenerator& inputs,
                                           int w_id, int d_id) {
  switch (type) {
    case TxType::NEW_ORDER: {
      // The district passed in is replaced by a random one, as for payment and order status; only
      // stock level keeps the terminal's own.
      d_id = static_cast<int>(inputs.random().uniform(1, DISTRICTS));
      auto in = std::make_shared<NewOrderInput>(inputs.new_order(w_id, d_id));
      return [&tx, in] { return tx.new_order(*in); };
    }
    case TxType::PAYMENT: {
      d_id = static_cast<int>(inputs.random().uniform(1, DISTRICTS));
      auto in = std::make_shared<PaymentInput>(inputs.payment(w_id, d_id));
      return [&tx, in] { return tx.payment(*in); };
    }
    case TxType::ORDER_STATUS: {
      d_id = static_cast<int>(inputs.random().uniform(1, DISTRICTS));
      auto in = std::make_shared<OrderStatusInput>(inputs.order_status(w_id, d_id));
      return [&tx, in] { return tx.order_status(*in); };
    }
    case TxType::DELIVERY: {
      auto in = std::make_shared<DeliveryInput>(inputs.delivery(w_id));
      return [&tx, in] { return tx.delivery(*in); };
    }
    case TxType::STOCK_LEVEL:
      break;
  }
  auto in = std::make_shared<StockLevelInput>(inputs.stock_level(w_id, d_id));
  return [&tx, in] { return tx.stock_level(*in); };
}

// Allows max_retries repeats after the first attempt: a limit of 2 means at most 3 attempts.
// on_abort sees every error reply, the last one included, because it is called before the limit is
// tested.
Attempts run_with_retries(const std::function<TxResult()>& attempt, int max_retries,
                          const std::function<bool(const TxResult&)>& on_abort) {
  Attempts attempts;
  while (true) {
    attempts.result = attempt();
    if (attempts.result.kind != TxResult::ERROR_REPLY) return attempts;
    bool go_on = on_abort(attempts.result);
    // Tested before go_on, so a transaction that used up its retries is not marked abandoned even
    // if on_abort also said to stop.
    if (attempts.retries == max_retries) return attempts;
    if (!go_on) {
      attempts.abandoned = true;
      return attempts;
    }
    ++attempts.retries;
  }
}

double keying_time_s(TxType type) { return KEYING_S[static_cast<int>(type)]; }

// Turns a uniform number into an exponentially distributed time, cut at ten times the mean. For a
// mean of 12 s, 0.5 gives about 8.3 s, and 0.99999 would give 138 s but is cut to 120. The floor
// of 1e-12 keeps the logarithm finite when unit is 1.
double think_time_s(TxType type, double unit) {
  double mean = THINK_MEAN_S[static_cast<int>(type)];
  return std::min(-std::log(std::max(1e-12, 1 - unit)) * mean, 10 * mean);
}

// From 100 s up the interval is 10 s; below that it is a tenth of the run but at least 1 s: 50 s
// gives 5, 5 s gives 1.
double series_interval(double duration_s) {
  if (duration_s >= 100) return 10;
  return std::max(1.0, duration_s / 10);
}

// Zero parts means an undivided run, which gets all warehouses. More parts than warehouses gives a
// count of 0, which plan_scale reports as an error. Part 2 of 3 over three warehouses gives first
// 2, count 1, index 1 of 3.
HomeWarehouses home_warehouses(const RunOptions& options, int warehouses) {
  if (options.parts == 0) return {1, warehouses, 0, 1};
  if (options.parts > warehouses) return {1, 0, 0, 1};
  generator::Population part = generator::part_of(warehouses, options.part, options.parts);
  return {part.first_w, part.last_w - part.first_w + 1, static_cast<uint64_t>(options.part - 1),
          static_cast<uint64_t>(options.parts)};
}

common::Status resolve_warehouses(int given, int held, int& warehouses) {
  if (given > held) {
    return common::Status::failure("--warehouses " + std::to_string(given) +
                                   ", but the server holds warehouses 1 to " +
                                   std::to_string(held));
  }
  warehouses = given == WAREHOUSES_NOT_GIVEN ? held : given;
  return common::Status();
}

common::Status read_scale(Session& session, Scale& scale) {
  scale = Scale();
  // In windows of 1,000 keys, so that no reply comes near the protocol's 8,191 bytes at 100,000
  // warehouses; up to the first empty window (the warehouses are 1 to the highest).
  constexpr int WINDOW = 1000;
  scale.warehouses = 0;
  // The first window asks for 1 to 1000, the next for 1001 to 2000. With 2,500 warehouses the
  // fourth comes back empty and ends the loop.
  for (int low = 0; low < generator::MAX_WAREHOUSES; low += WINDOW) {
    const std::string warehouses = "select w_id from warehouse where w_id > " +
                                   std::to_string(low) + " and w_id < " +
                                   std::to_string(low + WINDOW + 1);
    common::Result<std::vector<Row>> rows = session.query(warehouses);
    // An error reply is taken to mean missing tables and gets the hint to load them; other
    // failures, such as a cut reply, are returned as they are.
    if (rows.status().is_refused()) {
      return common::Status::failure("the server has no TPC-C tables (load them with tpcc load): " +
                                     warehouses + ": " + rows.status().message());
    }
    if (!rows.ok()) return rows.status();
    if (rows->empty()) break;
    for (const Row& row : *rows)
      scale.warehouses = std::max(scale.warehouses, std::atoi(row[0].c_str()));
  }
  if (scale.warehouses < 1) {
    return common::Status::failure("table warehouse holds no warehouse (load it with tpcc load)");
  }
  common::Result<std::vector<Row>> rows = session.query("select items, customers from tpcc_scale");
  // A refused query or an empty table is accepted here, and items and customers keep the values
  // Scale() gave them.
  if (!rows.ok() && !rows.status().is_refused()) return rows.status();
  if (rows.ok() && !rows->empty()) {
    int items = std::atoi((*rows)[0][0].c_str());
    int customers = std::atoi((*rows)[0][1].c_str());
    // atoi returns 0 for text that is not a number, so this catches that too.
    if (items < 1 || customers < 1) {
      return common::Status::failure("table tpcc_scale holds no population: " +
                                     session.reply().substr(0, 200));
    }
    scale.items = items;
    scale.customers = customers;
  }
  return common::Status();
}

namespace {

// The scale of the run on warehouses (--warehouses) and its terminals' home warehouses, read over
// a first connection; fails when the server holds fewer warehouses than given, or fewer than the
// parts.
common::Status plan_scale(const RunOptions& options, int warehouses, const ReplyRules& rules,
                          const ReplyReader& reader, Scale& scale, HomeWarehouses& home) {
  {
    // The probe lives only in this block, so it is gone before the terminals' sessions are opened.
    Session probe(rules, reader);
    common::Status opened = probe.open(options.address);
    if (!opened.ok()) return opened;
    common::Status read = read_scale(probe, scale);
    if (!read.ok()) return read;
  }
  // The held count is passed by value, so the same field can receive the result: 5 held and 3
  // given leaves 3, and only warehouses 1 to 3 are shared out.
  common::Status resolved = resolve_warehouses(warehouses, scale.warehouses, scale.warehouses);
  if (!resolved.ok()) return resolved;
  home = home_warehouses(options, scale.warehouses);
  if (home.count == 0) {
    return common::Status::failure("--part " + std::to_string(options.part) + "/" +
                                   std::to_string(options.parts) + " has more parts than the " +
                                   std::to_string(scale.warehouses) + " warehouses");
  }
  return common::Status();
}

// The number of terminals: options.terminals, or 10 per home warehouse (the part's own in a run
// in parts); fails above what a driver runs.
common::Status count_terminals(const RunOptions& options, const HomeWarehouses& home, int& count) {
  count = options.terminals > 0 ? options.terminals : 10 * home.count;
  if (count > MAX_TERMINALS) {
    return common::Status::failure("10 terminals per warehouse of " + std::to_string(home.count) +
                                   " are more than the " + std::to_string(MAX_TERMINALS) +
                                   " a driver runs: give --terminals, or run in parts " +
                                   "(--part K/N) on several drivers");
  }
  return common::Status();
}

// What the terminals of a run share, set before the first starts.
struct RunShared {
  // These refer to objects owned by run_benchmark or its caller, which stay alive because the
  // threads are joined before it returns.
  const RunOptions& options;
  const Scale& scale;
  const HomeWarehouses& home;
  int c_last;
  RunControl& control;
  RunStats& stats;
  DeliveryHints& hints;
};

// Terminal t (from 0) on session until the end of the run.
void run_terminal_thread(const RunShared& run, Session& session, int t) {
  const RunOptions& options = run.options;
  Transactions tx(session, options.mode, run.hints);
  tx.set_begin(options.begin);
  const uint64_t number = run.home.terminal_number(t);
  // Each terminal has two random streams, 2n for inputs and 2n+1 for backoff (6 and 7 for number
  // 3), so waiting after aborts does not shift the inputs drawn.
  InputGenerator inputs(run.scale, stream_seed(options.seed, 2 * number));
  inputs.random().set_c_last(run.c_last);
  TpccRandom backoff(stream_seed(options.seed, 2 * number + 1));
  // Terminals go round the home warehouses first, then move to the next district. With 4
  // warehouses from 1, t = 5 gets warehouse 2, district 2; t = 40 is back at warehouse 1, district
  // 1.
  TerminalPlan plan{run.home.first + t % run.home.count, (t / run.home.count) % DISTRICTS + 1,
                    MixDeck(options.mix), options.wait, options.duration_s};
  TerminalSinks sinks{[&run](const Completion& done) { run.stats.finished(done); },
                      [&run](const char* title, const std::string& reply) {
                        run.control.note_failure(title, reply);
                      }};
  common::Status ran = run_terminal(tx, inputs, backoff, std::move(plan), run.control, sinks);
  // One broken terminal stops the whole run. The number shown counts from 1 within this driver,
  // unlike the one used for seeding.
  if (!ran.ok()) run.control.fail("terminal " + std::to_string(t + 1) + ": " + ran.message());
}

// Progress lines on progress (none when null) until the end of the measured period or the stop.
void report_progress(const RunOptions& options, RunStats& stats, RunControl& control,
                     std::FILE* progress) {
  double next_line = options.progress_s;
  const double total = options.warmup_s + options.duration_s;
  while (true) {
    // now_s counts from the start of measuring, while elapsed and next_line count from the start
    // of the warm-up.
    double elapsed = control.now_s() + options.warmup_s;
    if (elapsed >= total) break;
    double wake = std::min(next_line, total);
    if (!control.sleep(wake - elapsed)) break;
    elapsed = control.now_s() + options.warmup_s;
    // The millisecond of slack accepts a sleep that ended a touch early through rounding. No line
    // is printed for the very end of the run.
    if (elapsed + 1e-3 >= next_line && next_line < total && progress != nullptr) {
      // Back to the measured clock, where the warm-up is negative: with 30 s of warm-up and a line
      // every 10 s, the line at 20 s covers -20 to -10.
      double to = next_line - options.warmup_s;
      std::fputs(progress_line(stats.interval(to - options.progress_s, to), next_line).c_str(),
                 progress);
      std::fflush(progress);
      next_line += options.progress_s;
    }
  }
}

}  // namespace

common::Status run_benchmark(const RunOptions& options, int warehouses, const ReplyRules& rules,
                             const ReplyReader& reader, std::FILE* progress, Summary& summary,
                             Scale& scale) {
  HomeWarehouses home{};
  common::Status planned = plan_scale(options, warehouses, rules, reader, scale, home);
  if (!planned.ok()) return planned;
  int terminal_count = 0;
  common::Status counted = count_terminals(options, home, terminal_count);
  if (!counted.ok()) return counted;
  int c_last = run_c_last(options.seed, datagen_c_last());
  // Every terminal connects before the clock starts.
  std::vector<std::unique_ptr<Session>> sessions;
  for (int t = 0; t < terminal_count; ++t) {
    sessions.push_back(std::make_unique<Session>(rules, reader));
    // A failure here returns before any thread exists, so there is nothing to stop or join.
    common::Status opened = sessions.back()->open(options.address);
    if (!opened.ok()) return opened;
  }
  RunControl control(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options.warmup_s)));
  // The same starting moment as a calendar time for the summary, since the steady clock has no
  // fixed relation to the date.
  const double start_unix_s =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
      options.warmup_s;
  RunStats stats(options.duration_s);
  DeliveryHints hints;
  const RunShared shared{options, scale, home, c_last, control, stats, hints};
  std::vector<std::thread> terminals;
  for (int t = 0; t < terminal_count; ++t) {
    // t is captured by value because the loop goes on changing it while the thread starts.
    terminals.emplace_back(
        [&shared, &sessions, t] { run_terminal_thread(shared, *sessions[t], t); });
  }
  report_progress(options, stats, control, progress);
  // Wakes terminals sleeping through keying or think times, which the joins would otherwise have
  // to wait out.
  control.stop();
  for (std::thread& terminal : terminals) terminal.join();
  // Read after the joins, when no terminal can still report. Any broken terminal makes the run
  // fail without a summary.
  std::string error = control.error();
  if (!error.empty()) return common::Status::failure(error);
  const double end_s = options.duration_s;
  // This assignment replaces the whole Summary, so the fields below must be set after it.
  summary = stats.summary(end_s, series_interval(end_s));
  summary.start_unix_s = start_unix_s;
  summary.failed_in_run = stats.failed_in_run();
  summary.first_failure = control.first_failure();
  summary.terminals = terminal_count;
  summary.c_last = c_last;
  return common::Status();
}

}  // namespace tpcc
