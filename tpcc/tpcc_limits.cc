/*
 * Turns a run's transaction counts and p90 latencies into verdicts against the TPC-C limits;
 * mix_met and all_p90_met stop at the first type that misses.
 */
#include "tpcc/tpcc_limits.h"

namespace tpcc {

MixShare mix_share(const Summary& s, TxType type) {
  long long total = 0;
  for (const TxFigures& f : s.tx) total += f.count;
  MixShare share;
  int t = static_cast<int>(type);
  share.percent = total > 0 ? 100.0 * static_cast<double>(s.tx[t].count) / total : 0;
  share.minimum = MIX_MINIMUM_PERCENT[t];
  // With nothing completed the share is 0 and not met, even for New-Order with its minimum of 0.
  share.met = total > 0 && share.percent >= share.minimum;
  return share;
}

bool mix_met(const Summary& s) {
  for (int t = 0; t < TX_TYPES; ++t) {
    if (!mix_share(s, static_cast<TxType>(t)).met) return false;
  }
  return true;
}

bool p90_met(const Summary& s, TxType type) {
  int t = static_cast<int>(type);
  return s.tx[t].latency_ms.p90 <= P90_LIMIT_MS[t];
}

bool all_p90_met(const Summary& s) {
  for (int t = 0; t < TX_TYPES; ++t) {
    if (!p90_met(s, static_cast<TxType>(t))) return false;
  }
  return true;
}

}  // namespace tpcc
