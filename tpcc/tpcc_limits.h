#pragma once
// TPC-C's yardsticks for a run's figures: the minimum share of each transaction type in the mix
// (clause 5.2.3), the limit of each type's 90th percentile response time (clause 5.2.5.4), and
// the ceiling of tpmC per warehouse that keying and think times allow; and the run's figures
// held against them.

#include "tpcc/run_stats.h"

namespace tpcc {

// New-Order has no minimum: it is what the others leave.
constexpr double MIX_MINIMUM_PERCENT[TX_TYPES] = {0, 43, 4, 4, 4};
// 5 s, and 20 s for Stock-Level (Delivery's is that of its queued part's answer, run here at once).
constexpr double P90_LIMIT_MS[TX_TYPES] = {5000, 5000, 5000, 5000, 20000};
constexpr double TPMC_CEILING_PER_WAREHOUSE = 12.86;

// A type's share of the completed transactions, in percent, against its minimum.
struct MixShare {
  double percent = 0;
  double minimum = 0;
  bool met = false;
};
MixShare mix_share(const Summary& summary, TxType type);
bool mix_met(const Summary& summary);

// A type's p90 against its limit; met when no transaction of the type completed, too.
bool p90_met(const Summary& summary, TxType type);
bool all_p90_met(const Summary& summary);

}  // namespace tpcc
