/*
 * Turns the figures of a run and the checker's result into text: one-line summaries, a readable
 * listing of an anomaly and a JSON report. An anomaly refers to transactions by their index in the
 * history, so the functions that describe one need the same History the result was computed from.
 * The one-line functions return no newline at the end, whereas the listing and the JSON report do.
 * The end-to-end tests match parts of these texts literally, so wording and spacing matter.
 */
#include "stress/stress_report.h"

#include <cstdio>
#include <map>

#include "stress/history_file.h"

namespace stress {

namespace {

std::string fixed(double value, int decimals) {
  char buffer[64];
  // snprintf cuts the text off at the buffer's size instead of writing past it.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string plural(size_t n, const char* one, const char* many) {
  return with_thousands(n) + " " + (n == 1 ? one : many);
}

// The reply's lines, each after prefix.
std::string reply_lines(const std::string& reply, const std::string& prefix) {
  // Each line gets the prefix and its own newline, whether or not the reply ends in one: "a\nb"
  // and "a\nb\n" give the same two lines. An empty reply gives no text, and a blank line within a
  // reply keeps its prefix.
  std::string text;
  size_t at = 0;
  while (at < reply.size()) {
    size_t end = reply.find('\n', at);
    if (end == std::string::npos) end = reply.size();
    text += prefix + reply.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return text;
}

}  // namespace

std::string with_thousands(uint64_t number) {
  std::string digits = std::to_string(number);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 1500 that is so at the 5, giving "1,500". The test on i keeps 150 from starting with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string summary_line(const RunFigures& figures, size_t anomalies) {
  // No elapsed time gives a rate of 0 instead of a division by zero.
  double rate =
      figures.seconds > 0 ? static_cast<double>(figures.transactions) / figures.seconds : 0;
  // Runs shorter than a second get three decimals, as one would leave little of them. Adding 0.5
  // before the cast rounds the rate to the nearest whole number: 1666.7 becomes 1,667.
  return plural(figures.transactions, "transaction", "transactions") + " in " +
         fixed(figures.seconds, figures.seconds < 1 ? 3 : 1) + " s (" +
         with_thousands(static_cast<uint64_t>(rate + 0.5)) + "/s), " +
         plural(anomalies, "anomaly", "anomalies");
}

std::string progress_line(const RunFigures& figures) {
  double rate =
      figures.seconds > 0 ? static_cast<double>(figures.transactions) / figures.seconds : 0;
  return "transactions " + with_thousands(figures.transactions) + " in " +
         fixed(figures.seconds, 1) + " s (" + with_thousands(static_cast<uint64_t>(rate + 0.5)) +
         "/s)";
}

std::string counts_line(const CheckResult& result) {
  std::string line = "committed " + with_thousands(result.committed) + ", aborted " +
                     with_thousands(result.aborted) + ", undetermined " +
                     with_thousands(result.undetermined);
  // The map sorts the classes by name, so a run and a later check that find the same anomalies
  // print identical lines. An anomaly with realtime set is counted under a name of its own.
  std::map<std::string, size_t> by_class;
  for (const Anomaly& anomaly : result.anomalies) {
    by_class[std::string(class_name(anomaly.anomaly_class)) +
             (anomaly.realtime ? "-realtime" : "")]++;
  }
  if (!by_class.empty()) {
    line += "; anomalies:";
    bool first = true;
    for (const auto& [name, count] : by_class) {
      line += (first ? " " : ", ") + name + " " + with_thousands(count);
      first = false;
    }
  }
  return line;
}

// Returns an empty string when nothing is left open; otherwise the reasons that apply, joined by
// commas.
std::string undecided_line(const CheckResult& result, const RunFigures& figures) {
  std::string parts;
  auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
  // A run in which nothing committed has no anomalies to show, but that says little about the
  // server, so it counts as undecided.
  if (result.committed == 0 && figures.transactions > 0) add("no transaction committed");
  // Commits without a reply whose effect was observed are settled and don't count. The subtraction
  // is unsigned and relies on the observed ones being a subset of the undetermined.
  size_t open = result.undetermined - result.undetermined_observed;
  if (open > 0) add(plural(open, "commit without a reply", "commits without a reply"));
  if (figures.unknown_reads > 0) {
    add(plural(figures.unknown_reads, "read whose reply was not understood",
               "reads whose replies were not understood"));
  }
  return parts.empty() ? "" : "undecided: " + parts;
}

std::string anomaly_text(const History& history, const Anomaly& anomaly) {
  std::string text = describe_anomaly(history, anomaly) + "\n";
  for (uint32_t t : anomaly.transactions) {
    const Transaction& txn = history.transactions[t];
    text += "  " + transaction_label(txn.id) + " (session " + std::to_string(txn.session) + ", " +
            outcome_name(txn.outcome) + "):\n";
    for (const Step& step : transaction_steps(txn)) {
      text += "    " + step.statement + "\n";
      // A negative reply time marks a statement that was never answered, which an empty reply must
      // not be confused with: that one prints nothing below its statement.
      if (step.replied_us < 0) {
        text += "      (no reply)\n";
      } else {
        text += reply_lines(step.reply, "      ");
      }
    }
  }
  return text;
}

// Builds the JSON by hand, so commas go before every element but the first. Free text passes
// through append_json_string, which adds the quotes as well.
std::string json_report(const History& history, const CheckResult& result,
                        const RunFigures& figures) {
  std::string json = "{\"transactions\":" + std::to_string(figures.transactions) +
                     ",\"seconds\":" + fixed(figures.seconds, 3) +
                     ",\"committed\":" + std::to_string(result.committed) +
                     ",\"aborted\":" + std::to_string(result.aborted) +
                     ",\"undetermined\":" + std::to_string(result.undetermined) +
                     ",\"undetermined_committed\":" + std::to_string(result.undetermined_observed) +
                     ",\"reconnects\":" + std::to_string(figures.reconnects) +
                     ",\"unknown_reads\":" + std::to_string(figures.unknown_reads) +
                     ",\"anomalies\":[";
  for (size_t i = 0; i < result.anomalies.size(); ++i) {
    const Anomaly& anomaly = result.anomalies[i];
    if (i > 0) json += ',';
    json += "{\"class\":";
    append_json_string(json, class_name(anomaly.anomaly_class));
    json += std::string(",\"realtime\":") + (anomaly.realtime ? "true" : "false");
    json += ",\"transactions\":[";
    for (size_t t = 0; t < anomaly.transactions.size(); ++t) {
      if (t > 0) json += ',';
      // Writes the transaction's id, not its index, so that the numbers agree with the labels in
      // the text.
      json += std::to_string(history.transactions[anomaly.transactions[t]].id);
    }
    json += "],\"cycle\":[";
    for (size_t e = 0; e < anomaly.cycle.size(); ++e) {
      const Edge& edge = anomaly.cycle[e];
      if (e > 0) json += ',';
      json += "{\"from\":" + std::to_string(history.transactions[edge.from].id) +
              ",\"to\":" + std::to_string(history.transactions[edge.to].id) + ",\"type\":\"" +
              edge_name(edge.type) + "\"";
      // An RT edge comes without a key, so readers of the JSON cannot expect the field on every
      // edge.
      if (edge.type != RT) json += ",\"key\":" + std::to_string(edge.key);
      json += "}";
    }
    json += "],\"text\":";
    append_json_string(json, describe_anomaly(history, anomaly));
    json += "}";
  }
  return json + "]}\n";
}

}  // namespace stress
