/*
 * Turns the marked comment lines of a case file into a list of conditions, and later tests the
 * replies of a run against that list. read_signature passes the rest of each marked line to
 * read_condition and accepts only step names found in the parsed file; signature_shown then looks
 * up each condition's statement in the session streams. The row in the case file and the lines of
 * a reply both go through numbers_in, so they are compared as lists of integers.
 */
#include "isolation/anomaly_signature.h"

#include <cctype>
#include <sstream>

namespace isolation {

namespace {

constexpr const char* MARK = "# shows:";

// The integers in line, in order (a '-' right before digits is a sign).
std::vector<int64_t> numbers_in(const std::string& line) {
  std::vector<int64_t> numbers;
  for (size_t i = 0; i < line.size();) {
    // A '-' right after a letter or digit separates instead of negating: "1-2" gives 1, 2 while
    // "(3, -30)" gives 3, -30.
    const bool sign = line[i] == '-' && i + 1 < line.size() &&
                      std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
                      (i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1])));
    if (!sign && !std::isdigit(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    size_t j = sign ? i + 1 : i;
    int64_t value = 0;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) {
      value = value * 10 + (line[j++] - '0');
    }
    numbers.push_back(sign ? -value : value);
    // Resumes after the last digit taken. Digits inside a word count too, so "t1 5" gives 1, 5.
    i = j;
  }
  return numbers;
}

bool holds_row(const std::string& reply, const std::vector<int64_t>& row) {
  std::istringstream lines(reply);
  std::string line;
  while (std::getline(lines, line)) {
    // The whole lists must be equal: row (1, 10) matches "1|10" but neither "1|10|5" nor "10|1".
    if (numbers_in(line) == row) return true;
  }
  return false;
}

// Reads what follows the mark: a step, a verb and, for has and lacks, a row. On false, condition
// may be half filled, so the caller must drop it.
bool read_condition(const std::string& rest, SignatureCondition& condition) {
  std::istringstream words(rest);
  std::string verb;
  if (!(words >> condition.step >> verb)) return false;
  if (verb == "succeeds") {
    condition.kind = SignatureCondition::SUCCEEDS;
    std::string more;
    return !(words >> more);
  }
  if (verb != "has" && verb != "lacks") return false;
  condition.kind = verb == "has" ? SignatureCondition::HAS : SignatureCondition::LACKS;
  std::string row;
  std::getline(words, row);
  size_t open = row.find('('), close = row.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  // Only blanks may stand between the verb and '(' or after ')'.
  if (row.find_first_not_of(" \t") != open ||
      row.find_first_not_of(" \t", close + 1) != std::string::npos) {
    return false;
  }
  condition.row = numbers_in(row.substr(open + 1, close - open - 1));
  // An empty row is refused, as it would equal every reply line without digits, such as a header
  // "id|value".
  return !condition.row.empty();
}

}  // namespace

common::Status read_signature(const std::string& case_text, const conctest::CaseFile& file,
                              AnomalySignature& signature) {
  signature = AnomalySignature{};
  std::istringstream lines(case_text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // The mark must start the line; an indented one is passed over as an ordinary comment.
    if (line.rfind(MARK, 0) != 0) continue;
    SignatureCondition condition;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (!read_condition(line.substr(std::string(MARK).size()), condition)) {
      return common::Status::failure(where +
                                     "a signature line reads '# shows: STEP has (A, B)', "
                                     "'# shows: STEP lacks (A, B)' or '# shows: STEP "
                                     "succeeds'");
    }
    bool known = false;
    for (const conctest::CaseStep& step : file.steps) known = known || step.name == condition.step;
    if (!known) return common::Status::failure(where + "no step '" + condition.step + "'");
    signature.conditions.push_back(condition);
  }
  if (signature.conditions.empty()) {
    return common::Status::failure(
        "no '# shows:' line says what a run that shows the anomaly "
        "looks like");
  }
  return common::Status();
}

bool signature_shown(const AnomalySignature& signature, const conctest::CaseFile& file,
                     const std::vector<judge::SessionStream>& streams,
                     const std::vector<std::string>& error_prefixes) {
  for (const SignatureCondition& condition : signature.conditions) {
    const judge::SentStatement* found = nullptr;
    for (const judge::SessionStream& stream : streams) {
      for (const judge::SentStatement& statement : stream) {
        // Statements that belong to no step are skipped, and the last one sent for the step wins.
        // The step is an index into file.steps, so file must be the case that was run.
        if (statement.step && file.steps[*statement.step].name == condition.step)
          found = &statement;
      }
    }
    // This comes before the switch so that a step without a reply cannot satisfy LACKS merely by
    // holding no row.
    if (found == nullptr || !found->answered) return false;
    switch (condition.kind) {
      case SignatureCondition::HAS:
        if (!holds_row(found->reply, condition.row)) return false;
        break;
      case SignatureCondition::LACKS:
        if (holds_row(found->reply, condition.row)) return false;
        break;
      case SignatureCondition::SUCCEEDS:
        for (const std::string& prefix : error_prefixes) {
          // An error is recognised only at the start of the reply; with no prefixes given, any
          // answered step succeeds.
          if (found->reply.rfind(prefix, 0) == 0) return false;
        }
        break;
    }
  }
  return true;
}

}  // namespace isolation
