#include "tpcc/terminal_loop.h"

namespace tpcc {

common::Status run_transactions(Transactions& transactions, InputGenerator& inputs, MixDeck mix,
                                int w_id, int d_id, int count) {
  for (int i = 0; i < count; ++i) {
    TxType type = mix.draw(inputs.random());
    Attempts attempts = run_with_retries(draw_transaction(type, transactions, inputs, w_id, d_id),
                                         MAX_RETRIES, [](const TxResult&) { return true; });
    if (attempts.result.kind == TxResult::BROKEN) {
      return common::Status::failure(attempts.result.failure);
    }
  }
  return common::Status();
}

}  // namespace tpcc
