/*
 * Loads one test case file into the model. The whole file is read into memory and closed before
 * parse_test_case() sees the text and fills the containers. A read failure and a parse error both
 * come back as one line of text: read_test_case() returns it, and analyze_test_case() prints it
 * and exits.
 */
#include "conctest/test_case_analyzer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conctest/test_case_parser.h"

TestCaseAnalyzer::TestCaseAnalyzer() { permutation = new OperationPermutation(); }

TestCaseAnalyzer::~TestCaseAnalyzer() {
  delete permutation;
  for (Transaction* transaction : transactions) delete transaction;
  for (auto& [name, operation] : operation_map) delete operation;
}

void TestCaseAnalyzer::analyze_test_case() {
  std::optional<std::string> report = read_test_case();
  if (report) {
    std::fprintf(stderr, "%s\n", report->c_str());
    std::exit(1);
  }
}

std::optional<std::string> TestCaseAnalyzer::read_test_case() {
  auto cannot_read = [this](int error) {
    return "conctest: cannot read " + test_case_path + ": " + std::strerror(error);
  };
  errno = 0;
  test_case_stream.open(test_case_path, std::ios::in);
  if (!test_case_stream.is_open()) return cannot_read(errno);
  // Read through the stream's own operations: they turn a failed read (a directory, an I/O error)
  // into badbit, and errno still holds what the read reported.
  std::string text;
  char chunk[4096];
  // The last read usually comes up short and fails at the end of the file, so gcount() saves its
  // bytes: 5000 bytes arrive as 4096 and then 904.
  while (test_case_stream.read(chunk, sizeof chunk) || test_case_stream.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(test_case_stream.gcount()));
  }
  // Saved before close(), which may change errno itself.
  int read_error = errno;
  bool failed = test_case_stream.bad();
  test_case_stream.close();
  // A stream can go bad with errno still 0; EIO then gives the report a reason to name.
  if (failed) return cannot_read(read_error != 0 ? read_error : EIO);

  std::optional<CaseError> error = parse_test_case(text, *this);
  if (error) {
    return "conctest: " + test_case_path + ":" + std::to_string(error->line) + ": " +
           error->message;
  }
  return std::nullopt;
}
