/*
 * Writes the outcomes of a suite as one JUnit XML document, built in memory. junit_xml counts
 * failures and errors first, because the testsuite element carries the totals ahead of its test
 * cases, and then adds a testcase for each outcome with whatever problem_element makes of its
 * verdict. The two must agree on which verdicts are failures and which are errors, or the totals
 * will not match the elements. Text from the outcomes goes through xml_escape, so that a
 * transcript with arbitrary bytes still gives well-formed XML.
 */
#include "suite/junit_report.h"

#include <cstdio>

#include "suite/suite_report.h"

namespace suite {

namespace {

// Length of the valid UTF-8 sequence XML may carry that starts at text[i], or 0.
size_t xml_character_length(const std::string& text, size_t i) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and miss
  // the range tests below.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // Below 0x20, XML 1.0 allows only tab, line feed and carriage return.
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    // Continuation bytes cannot start a sequence, 0xC0 and 0xC1 could only start overlong ones,
    // and leads above 0xF4 would pass 0x10FFFF.
    return 0;
  }
  // Tested before the loop reads ahead, so a sequence cut off by the end of the text is refused
  // and not read past.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800. Two-byte sequences
  // need no test, as their lead starts at 0xC2.
  bool shortest = (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000) || length == 2;
  bool allowed =
      code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
  return shortest && allowed ? length : 0;
}

// Three decimals keep the milliseconds: 1234 becomes "1.234".
std::string seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(ms) / 1000.0);
  return text;
}

std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + xml_escape(value) + "\"";
}

// The failure or error element of one outcome, or "" for a success.
std::string problem_element(const CaseOutcome& outcome) {
  const std::string& expected_path = outcome.suite_case.expected_path;
  std::string element;
  switch (outcome.verdict) {
    case CaseVerdict::PASSED:
    case CaseVerdict::RECORDED_NEW:
    case CaseVerdict::RECORDED_CHANGED:
      return "";
    case CaseVerdict::DIFFERS:
      element =
          "<failure" + attribute("type", "differs") +
          attribute("message", "transcript differs from " + expected_path) + ">" +
          xml_escape(outcome_diff(outcome, false) + outcome.server_output, XmlPlace::CONTENT) +
          "</failure>";
      break;
    case CaseVerdict::NEW:
      element = "<failure" + attribute("type", "new") +
                attribute("message", "no expected transcript " + expected_path) + ">" +
                xml_escape(outcome.transcript, XmlPlace::CONTENT) + "</failure>";
      break;
    case CaseVerdict::JUDGED_OTHERWISE: {
      // Only the first line goes into the message attribute, the whole report into the content.
      // Without a line feed, find gives npos and substr takes everything.
      size_t line_end = outcome.judge_report.find('\n');
      element = "<failure" + attribute("type", "judged otherwise") +
                attribute("message", outcome.judge_report.substr(0, line_end)) + ">" +
                xml_escape(outcome.judge_report +
                               (outcome.expected_differs ? outcome_diff(outcome, false) : "") +
                               outcome.server_output,
                           XmlPlace::CONTENT) +
                "</failure>";
      break;
    }
    case CaseVerdict::COULD_NOT_RUN: {
      size_t line_end = outcome.problem.find('\n');
      element = "<error" + attribute("type", "could not run") +
                attribute("message", outcome.problem.substr(0, line_end)) + ">" +
                xml_escape(outcome.problem + "\n" + outcome.server_output, XmlPlace::CONTENT) +
                "</error>";
      break;
    }
  }
  // Successes have returned already, so this white space is added only around a real element, and
  // the empty string stays a clear sign of success.
  return "\n    " + element + "\n  ";
}

// The entity or character reference written for c, or nullptr for a byte written as it is.
// Element content keeps its tabs, line feeds and quotes as they are.
const char* xml_reference(char c, XmlPlace place) {
  // In an attribute, a parser would turn a literal tab or line feed into a space, so references
  // are needed there. A carriage return gets one in content too, since parsers turn a literal one
  // into a line feed.
  if (place == XmlPlace::CONTENT && (c == '\t' || c == '\n' || c == '"' || c == '\'')) {
    return nullptr;
  }
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\t':
      return "&#9;";
    case '\n':
      return "&#10;";
    case '\r':
      return "&#13;";
    default:
      return nullptr;
  }
}

}  // namespace

std::string xml_escape(const std::string& text, XmlPlace place) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Looking at a single byte first is sound because the bytes with references are ASCII, which
    // never occurs inside a multi-byte UTF-8 sequence.
    if (const char* reference = xml_reference(text[i], place)) {
      out += reference;
      ++i;
      continue;
    }
    size_t length = xml_character_length(text, i);
    if (length == 0) {
      char escaped[8];
      // A byte XML cannot carry is shown as text, 0x1B as "\x1B". Only that byte is skipped, so
      // the next one is judged afresh: C3 41 gives "\xC3" followed by "A".
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escaped;
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string junit_xml(const std::vector<CaseOutcome>& outcomes, int64_t elapsed_ms) {
  int failures = 0, errors = 0;
  for (const CaseOutcome& outcome : outcomes) {
    if (outcome.verdict == CaseVerdict::DIFFERS || outcome.verdict == CaseVerdict::NEW ||
        outcome.verdict == CaseVerdict::JUDGED_OTHERWISE) {
      ++failures;
    }
    if (outcome.verdict == CaseVerdict::COULD_NOT_RUN) ++errors;
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n<testsuite" +
      attribute("name", "conctest-suite") + attribute("tests", std::to_string(outcomes.size())) +
      attribute("failures", std::to_string(failures)) +
      attribute("errors", std::to_string(errors)) + attribute("time", seconds(elapsed_ms)) + ">\n";
  for (const CaseOutcome& outcome : outcomes) {
    xml += "  <testcase" + attribute("classname", "conctest-suite") +
           attribute("name", outcome.suite_case.name) + attribute("file", outcome.suite_case.path) +
           attribute("time", seconds(outcome.elapsed_ms));
    std::string problem = problem_element(outcome);
    // Without a problem the testcase element closes itself; otherwise the problem goes between its
    // tags.
    xml += problem.empty() ? "/>\n" : ">" + problem + "</testcase>\n";
  }
  return xml + "</testsuite>\n</testsuites>\n";
}

}  // namespace suite
