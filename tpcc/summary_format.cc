/*
 * Turns one run's Summary and RunInfo into the printed text and the JSON, both built by appending
 * to a string from start to end. Each fractional figure in the JSON passes through figure, so it
 * has two decimals there, and the verdicts on the mix and the p90s come from the same functions
 * for both forms, so the two agree. summary_text fills fixed-width lines in a buffer and adds
 * limits_text near its end. summary_json writes the totals and the transactions itself, then joins
 * the fragments of config_json, figure_json, limits_json and merge_fields_json, supplying the
 * commas between the first three.
 */
#include "tpcc/summary_format.h"

#include <time.h>

#include <cstdio>

#include "common/printable_text.h"
#include "tpcc/run_merge.h"
#include "tpcc/tpcc_limits.h"

namespace tpcc {

std::string figure(double value) {
  // Room for a sign, 59 digits, the point and two decimals; snprintf cuts a longer number instead
  // of writing past the end. 12.856 comes out as "12.86".
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string utc_now() {
  time_t now = time(nullptr);
  tm utc{};
  // gmtime_r fills the caller's own tm, so no static buffer is shared between threads. The text is
  // 20 characters and its terminator, which fits the 32 bytes.
  gmtime_r(&now, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

namespace {

// "mix: New-Order 44.35%, Payment 43.21% (at least 43%), ...: met" and the p90 line.
std::string limits_text(const Summary& s) {
  std::string text = "mix:";
  for (int t = 0; t < TX_TYPES; ++t) {
    MixShare share = mix_share(s, static_cast<TxType>(t));
    text += std::string(t ? ", " : " ") + tx_title(static_cast<TxType>(t)) + " " +
            figure(share.percent) + "%";
    // A type whose minimum is 0 has no floor to show. The minimum is cut to a whole number here,
    // while limits_json gives it with two decimals.
    if (share.minimum > 0) text += " (at least " + std::to_string(int(share.minimum)) + "%)";
  }
  text += mix_met(s) ? ": met\n" : ": BELOW TPC-C's MINIMA\n";
  text += "p90 against TPC-C's limits:";
  for (int t = 0; t < TX_TYPES; ++t) {
    // The measured p90 stays in milliseconds but the limit is shown in whole seconds: 20000 ms
    // prints as "(20 s)". The division and the cast drop any fraction of a second.
    text += std::string(t ? ", " : " ") + tx_title(static_cast<TxType>(t)) + " " +
            figure(s.tx[t].latency_ms.p90) + " ms (" + std::to_string(int(P90_LIMIT_MS[t] / 1000)) +
            " s)";
  }
  text += all_p90_met(s) ? ": met\n" : ": OVER A LIMIT\n";
  return text;
}

}  // namespace

std::string summary_text(const Summary& s, const RunInfo& info) {
  // Reused for every formatted line, so each snprintf must be followed by its append to text
  // before the next one overwrites it. A line over 255 characters is cut, its newline with it.
  char line[256];
  std::string text;
  std::snprintf(line, sizeof line,
                "tpcc run: %d warehouse%s, %d terminal%s, %s SQL, %s, %.0f s measured after %.0f "
                "s of warm-up\n",
                info.warehouses, info.warehouses == 1 ? "" : "s", info.terminals,
                info.terminals == 1 ? "" : "s", info.sql.c_str(),
                info.wait ? "keying and think times" : "no waits", info.duration_s, info.warmup_s);
  text += line;
  if (info.wait) {
    // Without warehouses the share is 0 instead of a division by zero; figure_json guards the same
    // way.
    double per_warehouse = info.warehouses > 0 ? s.tpmC / info.warehouses : 0;
    std::snprintf(line, sizeof line,
                  "tpmC %s (%s per warehouse, TPC-C's ceiling %s)  tpmTotal %s\n",
                  figure(s.tpmC).c_str(), figure(per_warehouse).c_str(),
                  figure(TPMC_CEILING_PER_WAREHOUSE).c_str(), figure(s.tpmTotal).c_str());
  } else {
    std::snprintf(line, sizeof line,
                  "New-Orders per minute %s (no keying and think times: no tpmC)  tpmTotal %s\n",
                  figure(s.tpmC).c_str(), figure(s.tpmTotal).c_str());
  }
  text += line;
  // The widths of this header and of the row format below must change together, or the columns no
  // longer line up. A row is 126 characters and a newline when every value fits its width; a wider
  // value pushes the rest to the right and is not cut.
  std::snprintf(line, sizeof line, "%-13s %9s %9s %9s %6s %7s %7s %9s %9s %9s %9s %9s %9s\n",
                "transaction", "count", "committed", "rollbacks", "failed", "aborts", "retries",
                "avg ms", "p50 ms", "p90 ms", "p95 ms", "p99 ms", "max ms");
  text += line;
  for (int t = 0; t < TX_TYPES; ++t) {
    const TxFigures& f = s.tx[t];
    const Latency& l = f.latency_ms;
    std::snprintf(line, sizeof line,
                  "%-13s %9lld %9lld %9lld %6lld %7lld %7lld %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n",
                  tx_title(static_cast<TxType>(t)), f.count, f.committed, f.rollbacks, f.failed,
                  f.aborts, f.retries, l.avg, l.p50, l.p90, l.p95, l.p99, l.max);
    text += line;
  }
  const TxFigures& delivery = s.tx[static_cast<int>(TxType::DELIVERY)];
  // The text mentions skipped districts for Delivery alone and only when there are some; the JSON
  // carries "skipped" for every type, zero included.
  if (delivery.skipped > 0) {
    text += "Delivery skipped " + std::to_string(delivery.skipped) +
            " district(s) with no new order to deliver\n";
  }
  text += limits_text(s);
  if (!s.aborts_by_reply.empty()) {
    text += "aborts by reply:\n";
    for (const auto& [key, count] : s.aborts_by_reply) {
      // Only the count goes through the buffer. The key is appended as a string, so its length is
      // not bound by the 256 bytes.
      std::snprintf(line, sizeof line, "  %8lld  ", count);
      text += line + key + "\n";
    }
  }
  return text;
}

namespace {

// Returns a member without a comma before or after it, as figure_json and limits_json do;
// summary_json places the separators. c_last comes from the Summary, the rest from the RunInfo.
std::string config_json(const Summary& s, const RunInfo& info) {
  std::string deck;
  for (int t = 0; t < TX_TYPES; ++t) deck += (t ? ", " : "") + std::to_string(info.mix[t]);
  return " \"config\": {\"seed\": " + std::to_string(info.seed) +
         ", \"warehouses\": " + std::to_string(info.warehouses) +
         ", \"terminals\": " + std::to_string(info.terminals) +
         ", \"duration_s\": " + figure(info.duration_s) +
         ", \"warmup_s\": " + figure(info.warmup_s) +
         ", \"think_times\": " + (info.wait ? "true" : "false") +
         ", \"sql\": " + common::json_string(info.sql) +
         ", \"server\": " + common::json_string(info.server) +
         ", \"version\": " + common::json_string(info.version) +
         ", \"started_at\": " + common::json_string(info.started_at) + ", \"deck\": [" + deck +
         "], \"c_last\": " + std::to_string(s.c_last) + "}";
}

std::string figure_json(const Summary& s, const RunInfo& info) {
  // summary_json writes "tpmC" at the top level in either mode, so a run without waits has the
  // same number under both names.
  if (!info.wait) return "\"new_orders_per_minute\": " + figure(s.tpmC);
  return "\"tpmC_per_warehouse\": " + figure(info.warehouses > 0 ? s.tpmC / info.warehouses : 0) +
         ", \"tpmC_ceiling_per_warehouse\": " + figure(TPMC_CEILING_PER_WAREHOUSE);
}

std::string limits_json(const Summary& s) {
  std::string mix = "\"mix\": {";
  std::string p90 = "\"p90_limits\": {";
  for (int t = 0; t < TX_TYPES; ++t) {
    TxType type = static_cast<TxType>(t);
    MixShare share = mix_share(s, type);
    // The separator is part of the key, so it comes before every type but the first and no comma
    // trails the last. Both objects grow in the same loop and are closed only in the return.
    std::string key = std::string(t ? ", " : "") + common::json_string(tx_key(type)) + ": ";
    mix += key + "{\"percent\": " + figure(share.percent) +
           ", \"minimum\": " + figure(share.minimum) +
           ", \"met\": " + (share.met ? "true" : "false") + "}";
    // The limit stays in milliseconds here, the unit of the p90 beside it, unlike the seconds of
    // the text.
    p90 += key + "{\"p90_ms\": " + figure(s.tx[t].latency_ms.p90) +
           ", \"limit_ms\": " + figure(P90_LIMIT_MS[t]) +
           ", \"met\": " + (p90_met(s, type) ? "true" : "false") + "}";
  }
  return mix + "}, \"mix_met\": " + (mix_met(s) ? "true" : "false") + ",\n " + p90 +
         "}, \"p90_met\": " + (all_p90_met(s) ? "true" : "false");
}

}  // namespace

std::string summary_json(const Summary& s, const RunInfo& info) {
  std::string json = "{\"tpmC\": " + figure(s.tpmC) + ", \"tpmTotal\": " + figure(s.tpmTotal) +
                     ", \"warehouses\": " + std::to_string(info.warehouses) +
                     ", \"terminals\": " + std::to_string(info.terminals) +
                     ", \"duration_s\": " + figure(info.duration_s) +
                     ", \"warmup_s\": " + figure(info.warmup_s) +
                     ", \"sql\": " + common::json_string(info.sql) +
                     ", \"wait\": " + (info.wait ? "true" : "false") + ",\n \"transactions\": {";
  for (int t = 0; t < TX_TYPES; ++t) {
    const TxFigures& f = s.tx[t];
    const Latency& l = f.latency_ms;
    // The two closing braces end "latency_ms" and then the type's own object; "transactions"
    // itself stays open until after the loop.
    json +=
        std::string(t ? ",\n  " : "\n  ") + common::json_string(tx_key(static_cast<TxType>(t))) +
        ": {\"count\": " + std::to_string(f.count) + ", \"aborts\": " + std::to_string(f.aborts) +
        ", \"retries\": " + std::to_string(f.retries) +
        ", \"rollbacks\": " + std::to_string(f.rollbacks) +
        ", \"failed\": " + std::to_string(f.failed) +
        ", \"committed\": " + std::to_string(f.committed) +
        ", \"skipped\": " + std::to_string(f.skipped) +
        ", \"latency_ms\": {\"avg\": " + figure(l.avg) + ", \"p50\": " + figure(l.p50) +
        ", \"p90\": " + figure(l.p90) + ", \"p95\": " + figure(l.p95) +
        ", \"p99\": " + figure(l.p99) + ", \"max\": " + figure(l.max) + "}}";
  }
  json += "},\n \"aborts_by_reply\": {";
  // The loop over the replies has no index to test, so a flag tells the first entry, which takes
  // no comma. Without aborts the object is written empty, while the text leaves its section out.
  bool first = true;
  for (const auto& [key, count] : s.aborts_by_reply) {
    json +=
        std::string(first ? "" : ", ") + common::json_string(key) + ": " + std::to_string(count);
    first = false;
  }
  json += "},\n" + config_json(s, info) + ",\n " + figure_json(s, info) + ",\n " + limits_json(s) +
          ",\n \"failed_in_run\": " + std::to_string(s.failed_in_run);
  // Nothing separates the number before from these fields, so merge_fields_json has to bring its
  // own leading comma for whatever it writes. The last brace closes the one opened at the start of
  // json.
  return json + merge_fields_json(s, info) + "}\n";
}

}  // namespace tpcc
