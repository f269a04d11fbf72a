/*
 * Turns the judged permutations of each test into one result, its explanation and the JSON of the
 * run. anomaly_result() decides first, and outcome_line() and outcomes_json() then ask
 * prevention_text() or undecided_text() for the words that fit, so those two expect an outcome
 * that already has the matching result. Nothing is stored: the result is worked out anew from the
 * permutations at each use, which keeps the report line, the JSON entries and the name lists in
 * agreement.
 */
#include "isolation/anomaly_outcome.h"

#include <cstdio>
#include <string_view>

#include "common/printable_text.h"

namespace isolation {

namespace {

// text as a JSON string, quotes included: made printable first (a reply's NUL as \0 and its
// bytes that are not UTF-8 as \xNN, common/printable_text.h), so the file is valid UTF-8.
std::string json_string(const std::string& raw) {
  const std::string text = common::printable_text(raw);
  std::string out = "\"";
  // The unsigned type matters: as a negative char, a UTF-8 byte of 0x80 or more would pass the
  // test for control characters below instead of being copied as it is.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      // This also doubles the backslashes that printable_text() put in, so a NUL, shown as \0,
      // stands in the JSON as \\0.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string json_strings(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i == 0 ? "" : ", ") + json_string(texts[i]);
  return out + "]";
}

const char* verdict_word(PermutationVerdict verdict) {
  // With no default label, a compiler can warn when an enumerator is added and not handled here.
  switch (verdict) {
    case PermutationVerdict::SERIALIZABLE:
      return "serializable";
    case PermutationVerdict::NOT_SERIALIZABLE:
      return "not serializable";
    case PermutationVerdict::UNDECIDED:
      break;
  }
  return "undecided";
}

const char* result_word(AnomalyResult result) {
  switch (result) {
    case AnomalyResult::PREVENTED:
      return "prevented";
    case AnomalyResult::ALLOWED:
      return "allowed";
    case AnomalyResult::UNDECIDED:
      break;
  }
  return "undecided";
}

}  // namespace

AnomalyResult anomaly_result(const AnomalyOutcome& outcome) {
  bool ran = false, undecided = false;
  for (const PermutationSummary& permutation : outcome.permutations) {
    if (!permutation.not_runnable_step.empty()) continue;
    ran = true;
    // One such permutation settles the test, even if it did not run to its end or an earlier one
    // was undecided; that is why undecided is only noted and the loop goes on.
    if (permutation.verdict == PermutationVerdict::NOT_SERIALIZABLE && permutation.shows_anomaly) {
      return AnomalyResult::ALLOWED;
    }
    // A serializable verdict on a run cut short proves nothing about the steps that are missing,
    // so it counts as undecided.
    if (permutation.verdict == PermutationVerdict::UNDECIDED || !permutation.complete) {
      undecided = true;
    }
  }
  // Without the test of ran, a test whose permutations were all set aside, or that has none, would
  // pass as prevented.
  return undecided || !ran ? AnomalyResult::UNDECIDED : AnomalyResult::PREVENTED;
}

std::string prevention_text(const AnomalyOutcome& outcome) {
  constexpr std::string_view NOT_SERIALIZABLE_LINE = "judge: NOT serializable: ";
  // The first run that was not serializable gives the reason, ahead of waits and aborts.
  // shows_anomaly is not looked at, as a prevented outcome has no such run that shows the anomaly.
  for (const PermutationSummary& permutation : outcome.permutations) {
    if (!permutation.not_runnable_step.empty() ||
        permutation.verdict != PermutationVerdict::NOT_SERIALIZABLE) {
      continue;
    }
    std::string why = permutation.judge_lines.empty() ? "" : permutation.judge_lines.front();
    // Leaves the bare reason: "judge: NOT serializable: no serial order" becomes "no serial
    // order". Later judge lines are left out.
    if (why.starts_with(NOT_SERIALIZABLE_LINE)) why.erase(0, NOT_SERIALIZABLE_LINE.size());
    return "the run was not serializable in another way: " + why;
  }
  bool waited = false, aborted = false;
  for (const PermutationSummary& permutation : outcome.permutations) {
    // A permutation set aside counts as a wait, because the lock it met is what kept it from
    // running. The flags gather over all permutations, so the wait and the abort may come from
    // different ones.
    waited = waited || permutation.waited || !permutation.not_runnable_step.empty();
    aborted = aborted || permutation.aborted > 0;
  }
  if (waited && aborted) return "a step waited and a transaction was aborted";
  if (waited) return "a step waited";
  if (aborted) return "a transaction was aborted";
  return "the reads were consistent";
}

std::string undecided_text(const AnomalyOutcome& outcome) {
  if (outcome.permutations.empty()) return "the case has no permutation";
  bool ran = false;
  // A run that was cut short is reported before any reason of the judge, even when the undecided
  // verdict belongs to an earlier permutation.
  for (const PermutationSummary& permutation : outcome.permutations) {
    if (!permutation.not_runnable_step.empty()) continue;
    ran = true;
    if (!permutation.complete) return "a step was given up, not run or ended by the server";
  }
  if (!ran) {
    return "no permutation was runnable: step " + outcome.permutations.front().not_runnable_step +
           " waits on a lock while its session's next step is due";
  }
  for (const PermutationSummary& permutation : outcome.permutations) {
    if (permutation.verdict == PermutationVerdict::UNDECIDED &&
        permutation.not_runnable_step.empty()) {
      return permutation.undecided_reason.empty() ? "the judge was undecided"
                                                  : permutation.undecided_reason;
    }
  }
  // An undecided outcome has returned by now: it had no runnable permutation, an incomplete one or
  // an undecided verdict.
  return "";
}

std::string outcome_line(const AnomalyOutcome& outcome) {
  switch (anomaly_result(outcome)) {
    case AnomalyResult::PREVENTED:
      return outcome.name + " prevented (" + prevention_text(outcome) + ")";
    case AnomalyResult::ALLOWED:
      return outcome.name + " ALLOWED";
    case AnomalyResult::UNDECIDED:
      break;
  }
  return outcome.name + " undecided (" + undecided_text(outcome) + ")";
}

std::vector<std::string> names_with(const std::vector<AnomalyOutcome>& outcomes,
                                    AnomalyResult result) {
  std::vector<std::string> names;
  for (const AnomalyOutcome& outcome : outcomes) {
    if (anomaly_result(outcome) == result) names.push_back(outcome.name);
  }
  return names;
}

std::string outcomes_json(const std::vector<AnomalyOutcome>& outcomes, const std::string& begin,
                          long long wait_ms, const std::string& verdict) {
  // The text is laid out by hand, and each separator is written before an element, not after it,
  // so no comma trails. Strings go through json_string(), while counts and booleans are written
  // bare.
  std::string out = "{\n  \"begin\": " + json_string(begin) +
                    ",\n  \"wait_ms\": " + std::to_string(wait_ms) + ",\n  \"anomalies\": [";
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const AnomalyOutcome& outcome = outcomes[i];
    const AnomalyResult result = anomaly_result(outcome);
    out += i == 0 ? "\n" : ",\n";
    out += "    {\"name\": " + json_string(outcome.name) +
           ", \"result\": " + json_string(result_word(result));
    // An allowed test gets neither "how" nor "why"; its permutations carry the evidence.
    if (result == AnomalyResult::PREVENTED) {
      out += ", \"how\": " + json_string(prevention_text(outcome));
    } else if (result == AnomalyResult::UNDECIDED) {
      out += ", \"why\": " + json_string(undecided_text(outcome));
    }
    out += ",\n     \"permutations\": [";
    for (size_t p = 0; p < outcome.permutations.size(); ++p) {
      const PermutationSummary& permutation = outcome.permutations[p];
      out += p == 0 ? "\n" : ",\n";
      // "not_runnable" is either false or the name of the step, so a reader must accept both
      // types.
      out += "       {\"verdict\": " + json_string(verdict_word(permutation.verdict)) +
             ", \"committed\": " + std::to_string(permutation.committed) +
             ", \"aborted\": " + std::to_string(permutation.aborted) +
             ", \"rolled_back\": " + std::to_string(permutation.rolled_back) +
             ", \"unfinished\": " + std::to_string(permutation.unfinished) +
             ", \"waited\": " + (permutation.waited ? "true" : "false") +
             ", \"complete\": " + (permutation.complete ? "true" : "false") +
             ", \"shows_anomaly\": " + (permutation.shows_anomaly ? "true" : "false") +
             ", \"not_runnable\": " +
             (permutation.not_runnable_step.empty() ? "false"
                                                    : json_string(permutation.not_runnable_step)) +
             ",\n        \"order\": " + json_strings(permutation.order) +
             ",\n        \"judge\": " + json_strings(permutation.judge_lines) + "}";
    }
    // An empty list closes on the line that opened it, giving "permutations": [].
    out += outcome.permutations.empty() ? "]}" : "\n     ]}";
  }
  out += "\n  ],\n  \"verdict\": " + json_string(verdict) +
         ",\n  \"allowed\": " + json_strings(names_with(outcomes, AnomalyResult::ALLOWED)) +
         ",\n  \"undecided\": " + json_strings(names_with(outcomes, AnomalyResult::UNDECIDED)) +
         "\n}\n";
  return out;
}

}  // namespace isolation
