/*
 * Swaps a case's plain `begin` statements for a statement chosen by the user.
 * replace_begin_statements walks the sessions' setup statements and then the steps' statements,
 * replace_in edits each matching string in place, and is_plain_begin decides what matches. White
 * space at either end never counts, because both the original and the new statement are trimmed
 * first.
 */
#include "conctest/begin_statement.h"

#include <cctype>
#include <vector>

namespace conctest {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// text without white space at either end.
std::string trimmed(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && is_space(text[start])) ++start;
  while (end > start && is_space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// The statement that takes the place of original.
std::string replacement(const std::string& original, const std::string& begin_statement) {
  std::string statement = trimmed(begin_statement);
  bool original_ends = !trimmed(original).empty() && trimmed(original).back() == ';';
  // For an original `begin;`, `start transaction` becomes `start transaction;`, while `start
  // transaction;` stays as it is. empty() is tested first because back() needs a character.
  if (original_ends && (statement.empty() || statement.back() != ';')) statement += ';';
  return statement;
}

int replace_in(std::vector<std::string>& sqls, const std::string& begin_statement) {
  int replaced = 0;
  for (std::string& sql : sqls) {
    if (!is_plain_begin(sql)) continue;
    sql = replacement(sql, begin_statement);
    ++replaced;
  }
  return replaced;
}

}  // namespace

bool is_plain_begin(const std::string& sql) {
  std::string text = trimmed(sql);
  // Only one `;` is dropped, so `begin;;` leaves six characters and is no match.
  if (!text.empty() && text.back() == ';') text = trimmed(text.substr(0, text.size() - 1));
  if (text.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != "begin"[i]) return false;
  }
  return true;
}

int replace_begin_statements(CaseFile& file, const std::string& begin_statement) {
  int replaced = 0;
  for (CaseSession& session : file.sessions)
    replaced += replace_in(session.setup_sqls, begin_statement);
  for (CaseStep& step : file.steps) replaced += replace_in(step.sqls, begin_statement);
  return replaced;
}

}  // namespace conctest
