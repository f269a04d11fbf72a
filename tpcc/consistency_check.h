#pragma once
// The TPC-C consistency conditions 1 to 4, per warehouse and district, read in either SQL mode:
//
// 1. W_YTD's increase since the load equals the sum of its districts' D_YTD increases (the
//    increases over the load's baseline in tpcc_baseline; without that table over datagen's
//    3000.5, the value of every w_ytd and d_ytd it writes);
// 2. D_NEXT_O_ID - 1 = max(O_ID) = max(NO_O_ID) of the district (the last part only while the
//    district has new orders);
// 3. max(NO_O_ID) - min(NO_O_ID) + 1 = the number of the district's new orders;
// 4. sum(O_OL_CNT) = the number of the district's order lines.

#include <string>
#include <vector>

#include "tpcc/session.h"
#include "tpcc/transactions.h"

namespace tpcc {

struct ConditionResult {
  int number;                        // 1 to 4
  std::vector<std::string> failing;  // "W" or "W/D" of each failing warehouse or district
};

struct CheckResult {
  std::vector<ConditionResult> conditions;  // the four, in order
  bool passed() const;
  // One line per condition: "condition N (WHAT): PASSED" or "...: FAILED in district 1/3, ...".
  std::string report() const;
};

// Runs the check over session for warehouses 1..warehouses. Fails with the reason when a query
// fails.
common::Status run_check(Session& session, SqlMode mode, int warehouses, CheckResult& result);

}  // namespace tpcc
