#pragma once
// Where a run's report goes: a string in memory, or a file written as the run goes, so that an
// interrupted run keeps everything it received.

#include <string>
#include <string_view>

#include "common/status.h"

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Appends text (whole lines, or a whole reply of the raw log) and has it written out before
  // returning. Fails, with the one-line report, when it cannot be written.
  virtual common::Status write(std::string_view text) = 0;
};

// Appends to a string the caller owns, which must outlive the object. Never fails.
class StringOutput : public RunOutput {
 public:
  explicit StringOutput(std::string& target) : target_(target) {}
  common::Status write(std::string_view text) override {
    target_.append(text);
    return {};
  }

 private:
  std::string& target_;
};

// Writes to a file with one write call per piece of text, nothing kept back in a buffer. Every
// write and the close are checked; a failure reads "conctest: cannot write PATH: TEXT". A file
// opened to be replaced is written beside its path and renamed into place by close(), so that the
// path always holds the previous file or the new one whole.
class FileOutput : public RunOutput {
 public:
  FileOutput() = default;
  ~FileOutput() override;  // closes the file if close() was not called
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Creates or truncates path; with replace, when path is a regular file or does not exist,
  // writes a new file beside it (PATH.tmp-PID) that close() renames to path. Fails with
  // "conctest: cannot open PATH: TEXT" when it cannot be opened.
  common::Status open(const std::string& path, bool replace = false);
  // After a failed write every further write fails with the same report.
  common::Status write(std::string_view text) override;
  // Closes the file, and renames a replacing file into place; fails when the close or the rename
  // reports an error, or an earlier write failed: a replacing file is then removed and the
  // previous file left whole.
  common::Status close();

 private:
  // Keeps the first failure: "conctest: cannot WHAT PATH: TEXT".
  void fail(const std::string& what, int error_number);

  int fd_ = -1;
  std::string path_;
  std::string temporary_;  // the replacing file while it is written; "" when writing path_ itself
  common::Status failure_;  // the first failure
};
