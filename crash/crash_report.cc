/*
 * Turns the results of kill cycles into text. RunTotals collects each cycle through add and the
 * closing check through add_final; summary_line and json_report read those totals, so they cover
 * just what was added before the call. The per-cycle and final-check reports work from a single
 * result instead. Everything is returned as a string, and printing or saving it is left to the
 * caller.
 */
#include "crash/crash_report.h"

#include <algorithm>
#include <cmath>

#include "common/printable_text.h"

namespace crash {

namespace {

// Sets the order of the classes in the reports and in the JSON examples. The JSON counts and the
// summary name their classes one by one, so a new class has to be added there as well.
constexpr FindingClass SHOWN[] = {FindingClass::LOST, FindingClass::PARTIAL,
                                  FindingClass::UNEXPECTED, FindingClass::INVARIANT,
                                  FindingClass::RECOVERY};

}  // namespace

// A cycle that did not recover still counts as a kill, but its recovery_ms of -1 is kept out of
// the list, where it would pull the percentiles down.
void RunTotals::add(const CycleResult& cycle) {
  ++kills;
  acknowledged += cycle.acknowledged;
  in_flight += cycle.in_flight;
  findings.merge(cycle.findings);
  if (cycle.recovery_ms >= 0) recovery_ms.push_back(cycle.recovery_ms);
}

// Call it once per run: a second call would replace final_check but merge the findings again.
void RunTotals::add_final(const FinalCheck& check) {
  final_check = check;
  findings.merge(check.findings);
}

std::string with_thousands(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. In 38412 that is at i = 2, with three left; i > 0 keeps 412 from starting with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return (number < 0 ? "-" : "") + grouped;
}

// Takes a copy because it sorts. For four values, 0.5 gives rank 2 and 0.99 gives ceil(3.96) = 4,
// the largest. The clamp keeps the rank within 1 and the size, so the index stays valid even for
// fraction 0.
int64_t percentile(std::vector<int64_t> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string cycle_report(const CycleResult& cycle) {
  std::string line = "cycle " + std::to_string(cycle.cycle) + ": killed after " +
                     std::to_string(cycle.killed_after_ms) + " ms, " +
                     with_thousands(cycle.acknowledged) + " acknowledged, " +
                     with_thousands(cycle.in_flight) + " in flight, ";
  line += cycle.recovery_ms >= 0 ? "recovered in " + std::to_string(cycle.recovery_ms) + " ms"
                                 : std::string("did not recover");
  std::string counts;
  for (FindingClass finding : SHOWN) {
    int64_t count = cycle.findings.count(finding);
    // Recovery findings are left out of the counts; the recovery wording and the detail lines
    // below tell of them.
    if (count > 0 && finding != FindingClass::RECOVERY) {
      counts += (counts.empty() ? "" : ", ") + with_thousands(count) + " " + finding_name(finding);
    }
  }
  // A cycle that did not recover never gets "ok", even with no other finding.
  if (cycle.recovery_ms >= 0)
    line += ", " + (counts.empty() ? std::string("ok") : counts);
  else if (!counts.empty())
    line += ", " + counts;
  line += "\n";
  for (FindingClass finding : SHOWN) {
    if (finding == FindingClass::RECOVERY) continue;
    for (const std::string& example : cycle.findings.examples[static_cast<int>(finding)]) {
      line += std::string("  ") + finding_name(finding) + ": " + example + "\n";
    }
  }
  if (!cycle.recovery_detail.empty()) {
    size_t start = 0;
    const std::string& detail = cycle.recovery_detail;
    // Splits the detail so that each line is indented. A last line without a line feed ends at the
    // text's size, and a closing line feed adds no empty line, because start then equals the size.
    while (start < detail.size()) {
      size_t end = detail.find('\n', start);
      if (end == std::string::npos) end = detail.size();
      line += "  " + detail.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return line;
}

std::string final_check_report(const FinalCheck& check) {
  std::string text = "final check: " + with_thousands(check.rows) +
                     " rows of earlier cycles read back, " + with_thousands(check.missing) +
                     " lost\n";
  // Unlike the cycle report, this one lists recovery examples too, since FinalCheck has no
  // separate detail text.
  for (FindingClass finding : SHOWN) {
    for (const std::string& example : check.findings.examples[static_cast<int>(finding)]) {
      text += std::string("  ") + finding_name(finding) + ": " + example + "\n";
    }
  }
  return text;
}

// Lost, partial and unexpected are printed even when zero; invariant and recovery failures appear
// only when there are some. With no recovered cycle both percentiles read 0.
std::string summary_line(const RunTotals& totals) {
  const Findings& f = totals.findings;
  std::string line = with_thousands(totals.kills) + (totals.kills == 1 ? " kill, " : " kills, ") +
                     with_thousands(totals.acknowledged) + " acknowledged commits, " +
                     with_thousands(f.count(FindingClass::LOST)) + " lost, " +
                     with_thousands(f.count(FindingClass::PARTIAL)) + " partial, " +
                     with_thousands(f.count(FindingClass::UNEXPECTED)) + " unexpected (" +
                     with_thousands(totals.in_flight) + " in flight), recovery p50 " +
                     std::to_string(percentile(totals.recovery_ms, 0.5)) + " ms p99 " +
                     std::to_string(percentile(totals.recovery_ms, 0.99)) + " ms";
  if (f.count(FindingClass::INVARIANT) > 0) {
    line += ", " + with_thousands(f.count(FindingClass::INVARIANT)) + " invariant";
  }
  if (f.count(FindingClass::RECOVERY) > 0) {
    int64_t failures = f.count(FindingClass::RECOVERY);
    line += ", " + with_thousands(failures) +
            (failures == 1 ? " recovery failure" : " recovery failures");
  }
  return line + "\n";
}

std::string json_report(const RunTotals& totals, uint64_t seed) {
  const Findings& f = totals.findings;
  // Ends each field with a comma, so something must always follow it in the object. Numbers go in
  // without thousands separators, which JSON does not allow.
  auto field = [](const char* name, int64_t value) {
    return std::string("  \"") + name + "\": " + std::to_string(value) + ",\n";
  };
  std::string json = "{\n";
  // Written without field, whose int64_t would turn a seed above INT64_MAX negative.
  json += "  \"seed\": " + std::to_string(seed) + ",\n";
  json += field("kills", totals.kills);
  json += field("acknowledged", totals.acknowledged);
  json += field("in_flight", totals.in_flight);
  json += field("in_flight_survived", f.in_flight_survived);
  json += field("in_flight_gone", f.in_flight_gone);
  json += field("lost", f.count(FindingClass::LOST));
  json += field("partial", f.count(FindingClass::PARTIAL));
  json += field("unexpected", f.count(FindingClass::UNEXPECTED));
  json += field("invariant", f.count(FindingClass::INVARIANT));
  json += field("recovery_failures", f.count(FindingClass::RECOVERY));
  // The empty case is split off because max_element would return end(), which must not be
  // dereferenced.
  int64_t max = totals.recovery_ms.empty()
                    ? 0
                    : *std::max_element(totals.recovery_ms.begin(), totals.recovery_ms.end());
  json += "  \"recovery_ms\": {\"p50\": " + std::to_string(percentile(totals.recovery_ms, 0.5)) +
          ", \"p99\": " + std::to_string(percentile(totals.recovery_ms, 0.99)) +
          ", \"max\": " + std::to_string(max) + "},\n";
  // The "lost" in here is the final check's missing rows, including those a cycle already
  // reported, so it can differ from the top-level "lost".
  json += std::string("  \"final_check\": {\"made\": ") +
          (totals.final_check.made ? "true" : "false") +
          ", \"rows\": " + std::to_string(totals.final_check.rows) +
          ", \"lost\": " + std::to_string(totals.final_check.missing) + "},\n";
  json += "  \"examples\": {";
  bool first_class = true;
  for (FindingClass finding : SHOWN) {
    // The separator comes before each class but the first, which leaves no trailing comma. A class
    // without examples still gets its key, with an empty list.
    json += std::string(first_class ? "\n" : ",\n") + "    " +
            common::json_string(finding_name(finding)) + ": [";
    first_class = false;
    const std::vector<std::string>& examples = f.examples[static_cast<int>(finding)];
    for (size_t i = 0; i < examples.size(); ++i) {
      json += (i == 0 ? "" : ", ") + common::json_string(examples[i]);
    }
    json += "]";
  }
  json += "\n  }\n}\n";
  return json;
}

}  // namespace crash
