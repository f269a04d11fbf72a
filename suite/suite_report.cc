/*
 * Turns case outcomes into the text of the report and into the exit status, without printing
 * anything itself. format_outcome describes one case, format_summary closes the run with the
 * failed names and the counts, and suite_exit_status reduces the same outcomes to a number. Case
 * names and expected paths go through shown_name first, so a control character in a file name
 * cannot break up the report.
 */
#include "suite/suite_report.h"

#include "common/text_lines.h"
#include "suite/unified_diff.h"

namespace suite {

namespace {

// Terminal escape sequences; painted puts RESET right after the word, so the colour does not run
// on into the rest of the line.
constexpr const char* RED = "\033[1;31m";
constexpr const char* GREEN = "\033[32m";
constexpr const char* YELLOW = "\033[33m";
constexpr const char* RESET = "\033[0m";

std::string painted(const std::string& word, const char* colour_code, bool colour) {
  return colour ? colour_code + word + RESET : word;
}

// text with prefix before each of its lines; every line ends in a line feed.
std::string indented(const std::string& text, const std::string& prefix) {
  std::string out;
  for (std::string_view line : common::lines_of(text)) out += prefix + std::string(line) + "\n";
  return out;
}

// A file's text as the diff shows it: a text that holds a NUL byte is binary, shown as one line.
std::string as_diffed(const std::string& text) {
  if (text.find('\0') == std::string::npos) return text;
  return "binary, " + std::to_string(text.size()) + " bytes\n";
}

}  // namespace

// Makes a text fit for one line by writing control bytes as visible escapes. Bytes from 0x80 up
// pass through, which keeps UTF-8 names readable.
std::string shown_name(const std::string& text) {
  static const char HEX[] = "0123456789abcdef";
  std::string shown;
  // The type must be unsigned: as a signed char, a UTF-8 byte would be negative, count as less
  // than 0x20 and index HEX below its start.
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      shown += "\\x";
      // The high four bits give the first digit and the low four the second: 0x1b gives 1 and 11,
      // shown as \x1b.
      shown += HEX[c >> 4];
      shown += HEX[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string outcome_diff(const CaseOutcome& outcome, bool colour) {
  return unified_diff(as_diffed(outcome.expected), as_diffed(outcome.transcript),
                      shown_name(outcome.suite_case.expected_path),
                      shown_name(outcome.suite_case.name) + " (actual)", colour);
}

// Passed, new and recorded cases return from inside the switch. The three failing verdicts break
// out of it instead, so that the server's output is added to their text at the end.
std::string format_outcome(const CaseOutcome& outcome, bool colour) {
  const std::string name = shown_name(outcome.suite_case.name);
  const std::string expected_path = shown_name(outcome.suite_case.expected_path);
  const std::string timed = name + " (" + std::to_string(outcome.elapsed_ms) + " ms)";
  std::string text;
  switch (outcome.verdict) {
    case CaseVerdict::PASSED:
      return painted("ok", GREEN, colour) + " " + timed + "\n";
    case CaseVerdict::NEW:
      return painted("new", YELLOW, colour) + " " + timed +
             ": no expected file; --record accepts this transcript as " + expected_path + "\n";
    case CaseVerdict::RECORDED_NEW:
      return painted("new", YELLOW, colour) + " " + name + ": recorded " + expected_path + "\n";
    case CaseVerdict::RECORDED_CHANGED:
      return painted("changed", YELLOW, colour) + " " + name + ": recorded " + expected_path +
             "\n" + outcome_diff(outcome, colour);
    case CaseVerdict::DIFFERS:
      text = painted("FAIL", RED, colour) + " " + timed + "\n" + outcome_diff(outcome, colour);
      break;
    case CaseVerdict::COULD_NOT_RUN:
      text = painted("FAIL", RED, colour) + " " + timed + "\n" + indented(outcome.problem, "  ");
      break;
    case CaseVerdict::JUDGED_OTHERWISE:
      // The judge's report comes first. The diff follows only if the transcript differs as well,
      // since a case can fail its judgement while its transcript matches.
      text = painted("FAIL", RED, colour) + " " + timed + "\n" +
             indented(outcome.judge_report, "  ") +
             (outcome.expected_differs ? outcome_diff(outcome, colour) : "");
      break;
  }
  return text + indented(outcome.server_output, "  | ");
}

// The elapsed time comes from the caller and is not summed from the cases, which may run at the
// same time.
std::string format_summary(const std::vector<CaseOutcome>& outcomes, bool record,
                           int64_t elapsed_ms) {
  int passed = 0, differs = 0, is_new = 0, recorded_new = 0, recorded_changed = 0, broken = 0;
  std::string failed_list;
  for (const CaseOutcome& outcome : outcomes) {
    if (outcome.verdict == CaseVerdict::DIFFERS || outcome.verdict == CaseVerdict::COULD_NOT_RUN ||
        outcome.verdict == CaseVerdict::JUDGED_OTHERWISE) {
      failed_list += "  " + shown_name(outcome.suite_case.name) + "\n";
    }
    switch (outcome.verdict) {
      case CaseVerdict::PASSED:
        ++passed;
        break;
      case CaseVerdict::DIFFERS:
        ++differs;
        break;
      case CaseVerdict::NEW:
        ++is_new;
        break;
      case CaseVerdict::RECORDED_NEW:
        ++recorded_new;
        break;
      case CaseVerdict::RECORDED_CHANGED:
        ++recorded_changed;
        break;
      case CaseVerdict::COULD_NOT_RUN:
      case CaseVerdict::JUDGED_OTHERWISE:
        // Cases that could not run and cases judged otherwise share one count, because the summary
        // line does not tell them apart.
        ++broken;
        break;
    }
  }
  std::string text = failed_list.empty() ? "" : "Failed cases:\n" + failed_list;
  text += std::to_string(outcomes.size()) + (outcomes.size() == 1 ? " case: " : " cases: ") +
          std::to_string(passed) + " ok, ";
  if (record) {
    text += std::to_string(recorded_new) + " new and " + std::to_string(recorded_changed) +
            " changed recorded, " + std::to_string(broken) + " failed";
  } else {
    // With 3 passed, 1 differing, 1 that could not run and 1 new, the line reads "6 cases: 3 ok, 2
    // failed, 1 new" and then the time.
    text += std::to_string(differs + broken) + " failed, " + std::to_string(is_new) + " new";
  }
  return text + " (" + std::to_string(elapsed_ms) + " ms)\n";
}

// Gives 3 only if every unsuccessful outcome has judge_untested set. The loop goes on after
// setting 3, because one plain failure later in the list must still make the result 1. An empty
// list gives 0.
int suite_exit_status(const std::vector<CaseOutcome>& outcomes) {
  int status = 0;
  for (const CaseOutcome& outcome : outcomes) {
    if (outcome_is_success(outcome)) continue;
    if (!outcome.judge_untested) return 1;
    status = 3;
  }
  return status;
}

}  // namespace suite
