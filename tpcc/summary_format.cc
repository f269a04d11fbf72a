#include "tpcc/summary_format.h"

#include <cstdio>

namespace tpcc {

std::string figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string summary_text(const Summary& s, const RunInfo& info) {
  char line[256];
  std::string text;
  std::snprintf(line, sizeof line,
                "tpcc run: %d warehouse%s, %d terminal%s, %s SQL, %s, %.0f s measured after %.0f "
                "s of warm-up\n",
                info.warehouses, info.warehouses == 1 ? "" : "s", info.terminals,
                info.terminals == 1 ? "" : "s", info.sql.c_str(),
                info.wait ? "keying and think times" : "no waits", info.duration_s, info.warmup_s);
  text += line;
  std::snprintf(line, sizeof line, "tpmC %s  tpmTotal %s\n", figure(s.tpmC).c_str(),
                figure(s.tpmTotal).c_str());
  text += line;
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
  if (delivery.skipped > 0) {
    text += "Delivery skipped " + std::to_string(delivery.skipped) +
            " district(s) with no new order to deliver\n";
  }
  if (!s.aborts_by_reply.empty()) {
    text += "aborts by reply:\n";
    for (const auto& [key, count] : s.aborts_by_reply) {
      std::snprintf(line, sizeof line, "  %8lld  ", count);
      text += line + key + "\n";
    }
  }
  return text;
}

std::string summary_json(const Summary& s, const RunInfo& info) {
  std::string json = "{\"tpmC\": " + figure(s.tpmC) + ", \"tpmTotal\": " + figure(s.tpmTotal) +
                     ", \"warehouses\": " + std::to_string(info.warehouses) +
                     ", \"terminals\": " + std::to_string(info.terminals) +
                     ", \"duration_s\": " + figure(info.duration_s) +
                     ", \"warmup_s\": " + figure(info.warmup_s) +
                     ", \"sql\": " + json_string(info.sql) +
                     ", \"wait\": " + (info.wait ? "true" : "false") + ",\n \"transactions\": {";
  for (int t = 0; t < TX_TYPES; ++t) {
    const TxFigures& f = s.tx[t];
    const Latency& l = f.latency_ms;
    json += std::string(t ? ",\n  " : "\n  ") + json_string(tx_key(static_cast<TxType>(t))) +
            ": {\"count\": " + std::to_string(f.count) +
            ", \"aborts\": " + std::to_string(f.aborts) +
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
  bool first = true;
  for (const auto& [key, count] : s.aborts_by_reply) {
    json += std::string(first ? "" : ", ") + json_string(key) + ": " + std::to_string(count);
    first = false;
  }
  return json + "}}\n";
}

}  // namespace tpcc
