/*
 * Applies the two report forms to a reply and prints diagnostics, which bypass the report output.
 */
#include "conctest/run_reporter.h"

#include "conctest/transcript_format.h"

namespace conctest {

void RunReporter::reply(std::string_view text, bool of_step, bool filled) {
  if (transcript_) {
    write(reply_block(text, filled));
    return;
  }
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));  // the raw log's rule: the bytes before the first NUL
  if (of_step && !text.empty()) write(text);
}

void RunReporter::diagnose(size_t permutation, const std::string& text) {
  if (diagnostics_ == nullptr) return;
  // Callers count from 0, so permutation 0 prints as 1.
  std::string line =
      "conctest: permutation " + std::to_string(permutation + 1) + ": " + text + "\n";
  std::fputs(line.c_str(), diagnostics_);
  std::fflush(diagnostics_);
}

}  // namespace conctest
