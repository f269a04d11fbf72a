#pragma once
// Test-only: one terminal's transactions run back to back in the calling thread, without the
// run's clock, waits and statistics, for tests that compare what the transactions leave behind.

#include "common/status.h"
#include "tpcc/run.h"

namespace tpcc {

// Runs count transactions drawn by the mix on one terminal (warehouse w_id, district d_id), each
// retried as the run retries it. Fails with the reason on a broken connection.
common::Status run_transactions(Transactions& transactions, InputGenerator& inputs, MixDeck mix,
                                int w_id, int d_id, int count);

}  // namespace tpcc
