/*
 * Builds the text by appending to one string in the order the pieces are read back: comment lines,
 * final reads, the file's own setup and teardown, each session with its steps, then the
 * permutations. Steps name their session, and permutation entries and markers name their steps, by
 * index into the CaseFile's lists, so those indexes must be in range. Every session and step name
 * goes through name_text, so a name is quoted alike where it is declared and where a permutation
 * uses it.
 */
#include "explore/case_text.h"

#include "common/text_lines.h"

namespace explore {

namespace {

bool is_keyword(const std::string& word) {
  return word == "setup" || word == "teardown" || word == "session" || word == "step" ||
         word == "permutation" || word == "notices";
}

// A digit counts only after the first character: s1 is plain, 1s is not. The letter ranges are
// ASCII, so the locale has no say.
bool is_plain_name(const std::string& name) {
  if (name.empty() || is_keyword(name)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

std::string name_text(const std::string& name) {
  if (is_plain_name(name)) return name;
  std::string quoted = "\"";
  // A quote inside the name is doubled: a"b is written as "a""b".
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// "KEYWORD {\n  statement\n  ...\n}\n"; nothing when the block is optional and empty.
std::string block(const std::string& keyword, const std::vector<std::string>& sqls) {
  std::string text = keyword + " {\n";
  for (const std::string& sql : sqls) {
    text += "  ";
    text += sql;
    text += "\n";
  }
  return text + "}\n";
}

}  // namespace

std::string case_file_text(const conctest::CaseFile& file, const std::string& comment) {
  std::string text;
  for (std::string_view line : common::lines_of(comment)) {
    text += "# ";
    text += line;
    text += "\n";
  }
  for (const std::string& sql : file.final_sqls) text += "# judge: final " + sql + "\n";
  if (!file.setup_sqls.empty()) text += block("setup", file.setup_sqls);
  if (!file.teardown_sqls.empty()) text += block("teardown", file.teardown_sqls);
  for (size_t s = 0; s < file.sessions.size(); ++s) {
    const conctest::CaseSession& session = file.sessions[s];
    text += "\nsession ";
    text += name_text(session.name);
    text += "\n";
    if (!session.setup_sqls.empty()) text += block("setup", session.setup_sqls);
    // The steps of all sessions share one list, so it is scanned once per session; each session's
    // steps keep their relative order.
    for (const conctest::CaseStep& step : file.steps) {
      if (step.session == s)
        text += block(std::string("step ").append(name_text(step.name)), step.sqls);
    }
    if (!session.teardown_sqls.empty()) text += block("teardown", session.teardown_sqls);
  }
  if (!file.permutations.empty()) text += "\n";
  for (const conctest::CasePermutation& permutation : file.permutations) {
    text += "permutation";
    for (const conctest::PermutationEntry& entry : permutation.entries) {
      text += " ";
      text += name_text(file.steps[entry.step].name);
      if (entry.markers.empty()) continue;
      text += "(";
      for (size_t m = 0; m < entry.markers.size(); ++m) {
        const conctest::StepMarker& marker = entry.markers[m];
        if (m > 0) text += ", ";
        // A marker for any session is a bare star: its step and notices are not read.
        if (marker.any_session) {
          text += "*";
          continue;
        }
        text += name_text(file.steps[marker.step].name);
        // A negative count means none was given, while 0 is written out.
        if (marker.notices >= 0) {
          text += " notices ";
          text += std::to_string(marker.notices);
        }
      }
      text += ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace explore
