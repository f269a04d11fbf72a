#include "tpcc/terminal_loop.h"

#include <algorithm>

#include "tpcc/reply_reader.h"

namespace tpcc {

common::Status run_terminal(Transactions& tx, InputGenerator& inputs, TpccRandom& backoff,
                            TerminalPlan plan, RunClock& clock, const TerminalSinks& sinks) {
  TpccRandom& random = inputs.random();
  while (!clock.stopped() && clock.now_s() < plan.end_s) {
    TxType type = plan.mix.draw(random);
    if (plan.wait && !clock.sleep(keying_time_s(type))) break;
    std::function<TxResult()> attempt = draw_transaction(type, tx, inputs, plan.w_id, plan.d_id);
    const double begin_s = clock.now_s();
    Completion done{0, 0, type, Ending::COMMITTED, {}, 0};
    Attempts attempts = run_with_retries(attempt, MAX_RETRIES, [&](const TxResult& failed) {
      done.aborts.push_back(first_words(failed.failure));
      // A lock conflict retried at once mostly meets the same holder: wait a random while, up to
      // twice as long after each abort.
      int limit_ms = std::min(MAX_BACKOFF_MS, 1 << std::min(int(done.aborts.size()), 10));
      return clock.sleep(static_cast<double>(backoff.uniform(0, limit_ms)) / 1000);
    });
    // The run ended while the transaction waited to retry: it is neither done nor failed.
    if (attempts.abandoned) break;
    done.end_s = clock.now_s();
    done.latency_ms = (done.end_s - begin_s) * 1000;
    switch (attempts.result.kind) {
      case TxResult::BROKEN:
        return common::Status::failure(attempts.result.failure);
      case TxResult::ERROR_REPLY:
        done.ending = Ending::FAILED;
        sinks.failed(tx_title(type), attempts.result.failure);
        break;
      case TxResult::ROLLED_BACK:
        done.ending = Ending::ROLLED_BACK;
        break;
      case TxResult::COMMITTED:
        done.skipped = attempts.result.skipped;
        break;
    }
    sinks.finished(done);
    if (plan.wait && !clock.sleep(think_time_s(type, random.unit()))) break;
  }
  return common::Status();
}

}  // namespace tpcc
