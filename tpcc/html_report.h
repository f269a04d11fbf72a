#pragma once
// The run's report as one self-contained HTML file: the figures of the summary (as the JSON holds
// them), a chart of throughput per interval per transaction type and one of New-Order's latency
// percentiles per interval, both inline SVG; no script, nothing fetched.

#include <string>

#include "tpcc/run_stats.h"
#include "tpcc/summary_format.h"

namespace tpcc {

// check_report: the check's lines when the run was checked, else "".
std::string html_report(const Summary& summary, const RunInfo& info,
                        const std::string& check_report);

}  // namespace tpcc
