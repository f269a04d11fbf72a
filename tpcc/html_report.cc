/*
 * Builds the result page of a run as one HTML string, with its charts drawn as inline SVG, so that
 * the page needs no script or other file. html_report() writes the head and the main figures, then
 * lets append_tables() and append_charts() add to the same string, and closes the document.
 * append_charts() turns the summary's intervals into Series, one value per interval, and
 * line_chart() scales and draws them. Text that comes from the run passes through escape() on its
 * way in.
 */
#include "tpcc/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "tpcc/tpcc_limits.h"

namespace tpcc {

namespace {

// Makes text fit for element content and for attributes in double quotes; single quotes pass
// unchanged, so it does not suit attributes quoted with those. The input is walked once and the
// result is never scanned again, so the ampersand of a replacement is not replaced in turn.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One line of a chart. The position in values is the interval's number, so an interval without
// activity still needs its entry to keep the later ones in place. name is escaped when drawn,
// while colour goes into the SVG as it stands.
struct Series {
  std::string name;
  std::string colour;
  std::vector<double> values;  // one per interval
};

// A rounded-up axis maximum: 1, 2 or 5 times a power of ten.
double nice_max(double value) {
  // The logarithm below needs a positive value, and the chart divides by the result, so a chart of
  // zeros gets an axis up to 1.
  if (value <= 0) return 1;
  double power = std::pow(10, std::floor(std::log10(value)));
  // The first step that reaches the value wins: 730 has power 100, and 100, 200 and 500 are too
  // small, so the axis ends at 1000. For 0.03 the power is 0.01 and the axis ends at 0.05.
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) return step * power;
  }
  return 10 * power;
}

// Short form for labels and sizes: whole values and those from 100 on get no decimals, the others
// one. 3 gives "3", 12.5 gives "12.5" and 250.4 gives "250".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value >= 100 || value == std::floor(value) ? "%.0f" : "%.1f",
                value);
  return text;
}

// A line chart of the series over intervals of interval_s, with axes, grid and legend.
std::string line_chart(const std::string& title, const std::string& unit,
                       const std::vector<Series>& series, double interval_s) {
  // The margins hold what lies outside the plot: value labels on the left, the legend on the
  // right, the title above and the times below. They leave a plot of 490 by 230, so a longer
  // legend text needs a larger right margin.
  const double width = 720, height = 300, left = 70, right = 160, top = 30, bottom = 40;
  double plot_w = width - left - right, plot_h = height - top - bottom;
  size_t points = 0;
  double highest = 0;
  for (const Series& s : series) {
    points = std::max(points, s.values.size());
    for (double v : s.values) highest = std::max(highest, v);
  }
  double y_max = nice_max(highest);
  // At least one interval is assumed, so that x_of() does not divide by zero when the series are
  // empty; the chart then shows its axes alone.
  double x_max = std::max<double>(1, static_cast<double>(points)) * interval_s;
  auto x_of = [&](double t) { return left + plot_w * t / x_max; };
  // SVG's y grows downwards, so the value is turned over: 0 lies at y 260, the bottom of the plot,
  // and y_max at 30, its top.
  auto y_of = [&](double v) { return top + plot_h * (1 - v / y_max); };
  // Takes one small element at a time. snprintf cuts whatever goes beyond 255 characters, so units
  // and series names must stay short; the title and the list of points, which can be long, are
  // joined as strings instead.
  char buffer[256];
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
                    "\" height=\"" + number(height) + "\" role=\"img\">\n";
  svg += "<text x=\"" + number(left) + "\" y=\"18\" font-weight=\"bold\">" + escape(title) +
         "</text>\n";
  for (int i = 0; i <= 4; ++i) {
    // Five grid lines, from 0 to y_max in quarters; with y_max 1000 they are labelled 0, 250, 500,
    // 750 and 1000.
    double v = y_max * i / 4;
    std::snprintf(buffer, sizeof buffer,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"11\">%s</text>\n",
                  left, y_of(v), left + plot_w, y_of(v), left - 6, y_of(v) + 4, number(v).c_str());
    svg += buffer;
  }
  for (int i = 0; i <= 4; ++i) {
    double t = x_max * i / 4;
    std::snprintf(
        buffer, sizeof buffer,
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"11\">%s s</text>\n",
        x_of(t), top + plot_h + 16, number(t).c_str());
    svg += buffer;
  }
  std::snprintf(buffer, sizeof buffer,
                "<text x=\"14\" y=\"%.1f\" font-size=\"11\" transform=\"rotate(-90 14 %.1f)\" "
                "text-anchor=\"middle\">%s</text>\n",
                top + plot_h / 2, top + plot_h / 2, escape(unit).c_str());
  svg += buffer;
  std::snprintf(buffer, sizeof buffer,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
                "stroke=\"#888\"/>\n",
                left, top, plot_w, plot_h);
  svg += buffer;
  for (size_t k = 0; k < series.size(); ++k) {
    const Series& s = series[k];
    std::string path;
    // With six intervals of 10 s, x_max is 60 and the first value is drawn at 5 s, which is x
    // 110.8. A series shorter than the longest one simply ends earlier, as x_max comes from the
    // longest.
    for (size_t i = 0; i < s.values.size(); ++i) {
      // Each value is drawn at the middle of its interval.
      std::snprintf(buffer, sizeof buffer, "%s%.1f,%.1f", i ? " " : "",
                    x_of((static_cast<double>(i) + 0.5) * interval_s), y_of(s.values[i]));
      path += buffer;
    }
    svg += "<polyline fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"2\" points=\"" +
           path + "\"/>\n";
    // The legend stands right of the plot, one row of 18 units per series, in the order of the
    // vector.
    std::snprintf(buffer, sizeof buffer,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n",
                  left + plot_w + 14, top + 18.0 * k, s.colour.c_str(), left + plot_w + 32,
                  top + 18.0 * k + 11, escape(s.name).c_str());
    svg += buffer;
  }
  return svg + "</svg>\n";
}

// The throughput chart takes its colours by transaction type, so there must be at least TX_TYPES
// entries. The latency charts use entry 1 for p90 and entry 3 for p99 throughout, so that a
// percentile looks the same in each of them.
const char* const COLOURS[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd"};

// Appends the configuration and the figures' tables.
void append_tables(std::string& html, const Summary& s, const RunInfo& info) {
  html += "<h2>Configuration</h2>\n<table>\n";
  const std::pair<const char*, std::string> CONFIG[] = {
      {"seed", std::to_string(info.seed)},
      {"warehouses", std::to_string(info.warehouses)},
      {"terminals", std::to_string(info.terminals)},
      {"duration_s", figure(info.duration_s)},
      {"warmup_s", figure(info.warmup_s)},
      {"think_times", info.wait ? "true" : "false"},
      {"sql", info.sql},
      {"server", info.server},
      {"version", info.version},
      {"started_at", info.started_at}};
  for (const auto& [key, value] : CONFIG) {
    // The keys are literals from the list above and go in as they are; the values include text
    // such as the server and its version, and are escaped.
    html += std::string("<tr><td>") + key + "</td><td>" + escape(value) + "</td></tr>\n";
  }
  html +=
      "</table>\n<h2>Against TPC-C's yardsticks</h2>\n<table>\n<tr><th>transaction</th>"
      "<th>share %</th><th>minimum %</th><th>p90 ms</th><th>limit ms</th></tr>\n";
  for (int t = 0; t < TX_TYPES; ++t) {
    TxType type = static_cast<TxType>(t);
    // mix_share() and p90_met() decide whether a yardstick is met; the table only marks a miss,
    // with "(below)" after the share or "(over)" after the p90.
    MixShare share = mix_share(s, type);
    html += std::string("<tr><td>") + tx_title(type) + "</td><td>" + figure(share.percent) +
            (share.met ? "" : " (below)") + "</td><td>" + figure(share.minimum) + "</td><td>" +
            figure(s.tx[t].latency_ms.p90) + (p90_met(s, type) ? "" : " (over)") + "</td><td>" +
            figure(P90_LIMIT_MS[t]) + "</td></tr>\n";
  }
  html += "</table>\n";
  html +=
      "<table>\n<tr><th>transaction</th><th>count</th><th>aborts</th><th>retries</th>"
      "<th>rollbacks</th><th>failed</th><th>avg ms</th><th>p50 ms</th><th>p90 ms</th>"
      "<th>p95 ms</th><th>p99 ms</th><th>max ms</th></tr>\n";
  for (int t = 0; t < TX_TYPES; ++t) {
    const TxFigures& f = s.tx[t];
    const Latency& l = f.latency_ms;
    // The row's id is the type's key, so that a reader of the page can find a transaction's
    // figures without relying on its title or position.
    html += std::string("<tr id=\"") + tx_key(static_cast<TxType>(t)) + "\"><td>" +
            tx_title(static_cast<TxType>(t)) + "</td><td>" + std::to_string(f.count) + "</td><td>" +
            std::to_string(f.aborts) + "</td><td>" + std::to_string(f.retries) + "</td><td>" +
            std::to_string(f.rollbacks) + "</td><td>" + std::to_string(f.failed) + "</td><td>" +
            figure(l.avg) + "</td><td>" + figure(l.p50) + "</td><td>" + figure(l.p90) +
            "</td><td>" + figure(l.p95) + "</td><td>" + figure(l.p99) + "</td><td>" +
            figure(l.max) + "</td></tr>\n";
  }
  html += "</table>\n";
  // A run without aborts gets no section at all, rather than an empty table.
  if (!s.aborts_by_reply.empty()) {
    html += "<h2>Aborts by reply</h2>\n<table>\n<tr><th>reply</th><th>count</th></tr>\n";
    for (const auto& [key, count] : s.aborts_by_reply) {
      // The key is escaped because a reply's text may hold characters that HTML would take for
      // markup.
      html += "<tr><td>" + escape(key) + "</td><td>" + std::to_string(count) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
}

// Appends the charts of the intervals: throughput, latencies and aborts.
void append_charts(std::string& html, const Summary& s) {
  std::vector<Series> throughput;
  for (int t = 0; t < TX_TYPES; ++t) {
    Series series{tx_title(static_cast<TxType>(t)), COLOURS[t], {}};
    for (const IntervalFigures& f : s.intervals) {
      // Scales an interval's count to a minute, so that runs with different interval lengths can
      // be compared: 50 transactions in 10 s are drawn as 300.
      series.values.push_back(static_cast<double>(f.counts[t]) * 60.0 / s.interval_s);
    }
    throughput.push_back(series);
  }
  html += "<h2>Throughput</h2>\n" +
          line_chart("Transactions per minute, per " + number(s.interval_s) + " s interval",
                     "per minute", throughput, s.interval_s);
  std::vector<Series> latency = {{"p50", COLOURS[0], {}},
                                 {"p90", COLOURS[1], {}},
                                 {"p95", COLOURS[2], {}},
                                 {"p99", COLOURS[3], {}}};
  for (const IntervalFigures& f : s.intervals) {
    const Latency& l = f.type_latency[static_cast<int>(TxType::NEW_ORDER)];
    // The four series are filled in the order they were declared in, so the indices here must
    // follow any change to that list.
    latency[0].values.push_back(l.p50);
    latency[1].values.push_back(l.p90);
    latency[2].values.push_back(l.p95);
    latency[3].values.push_back(l.p99);
  }
  html += "<h2>New-Order latency</h2>\n" +
          line_chart("New-Order latency percentiles, per " + number(s.interval_s) + " s interval",
                     "ms", latency, s.interval_s);
  // New-Order appears here again with two percentiles, so that its chart can be set beside those
  // of the other types.
  for (int t = 0; t < TX_TYPES; ++t) {
    std::vector<Series> type_latency = {{"p90", COLOURS[1], {}}, {"p99", COLOURS[3], {}}};
    for (const IntervalFigures& f : s.intervals) {
      type_latency[0].values.push_back(f.type_latency[t].p90);
      type_latency[1].values.push_back(f.type_latency[t].p99);
    }
    html += std::string("<h2>") + tx_title(static_cast<TxType>(t)) + " latency</h2>\n" +
            line_chart(std::string(tx_title(static_cast<TxType>(t))) + " p90 and p99, per " +
                           number(s.interval_s) + " s interval",
                       "ms", type_latency, s.interval_s);
  }
  std::vector<Series> aborts = {{"aborts", COLOURS[3], {}}};
  for (const IntervalFigures& f : s.intervals) {
    // Unlike throughput, aborts are drawn as the plain count of the interval, not per minute, and
    // for all transaction types together.
    aborts[0].values.push_back(static_cast<double>(f.aborts));
  }
  html += "<h2>Aborts</h2>\n" + line_chart("Aborts per " + number(s.interval_s) + " s interval",
                                           "aborts", aborts, s.interval_s);
}

}  // namespace

std::string html_report(const Summary& s, const RunInfo& info, const std::string& check_report) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>tpcc run</title>\n<style>\nbody { font-family: sans-serif; margin: 2em; }\n"
      "table { border-collapse: collapse; }\n"
      "td, th { border: 1px solid #ccc; padding: 3px 8px; text-align: right; }\n"
      "th:first-child, td:first-child { text-align: left; }\n</style>\n</head>\n<body>\n";
  html += "<h1>tpcc run</h1>\n<p>" + std::to_string(info.warehouses) + " warehouses, " +
          std::to_string(info.terminals) + " terminals, " + escape(info.sql) + " SQL, " +
          (info.wait ? "keying and think times" : "no waits") + ", " + figure(info.duration_s) +
          " s measured after " + figure(info.warmup_s) + " s of warm-up.</p>\n";
  // The rate is called tpmC only when the run kept keying and think times; otherwise it is
  // labelled as New-Orders per minute and a note takes the place of the per-warehouse figure. The
  // span's id stays the same in both cases. The division is guarded, so 0 warehouses give 0.
  html += "<p><b>" + std::string(info.wait ? "tpmC" : "New-Orders per minute") +
          " <span id=\"tpmC\">" + figure(s.tpmC) +
          "</span></b> &nbsp; tpmTotal <span id=\"tpmTotal\">" + figure(s.tpmTotal) + "</span>" +
          (info.wait ? " &nbsp; per warehouse " +
                           figure(info.warehouses > 0 ? s.tpmC / info.warehouses : 0) +
                           " (TPC-C's ceiling " + figure(TPMC_CEILING_PER_WAREHOUSE) + ")"
                     : std::string(" (no keying and think times: no tpmC)")) +
          "</p>\n";
  append_tables(html, s, info);
  append_charts(html, s);
  // An empty report leaves the section out. The text is shown preformatted, which keeps its one
  // line per condition.
  if (!check_report.empty())
    html += "<h2>Consistency check</h2>\n<pre>" + escape(check_report) + "</pre>\n";
  html +=
      "<p>Reading it: tpmC counts the New-Order transactions completed per minute of the "
      "measured period (the intended 1% rollbacks included); aborts are error replies, each "
      "followed by a rollback and a retry with the same inputs (retries), at most 10 times "
      "before the transaction is failed.</p>\n";
  return html + "</body>\n</html>\n";
}

}  // namespace tpcc
