#pragma once
// Where a run's report goes: a string in memory, or a file written as the run goes, so that an
// interrupted run keeps everything it received.

#include <string>
#include <string_view>

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Appends text (whole lines, or a whole reply of the raw log) and has it written out before
  // returning. False when it cannot be written; failure() then holds the one-line report.
  virtual bool write(std::string_view text) = 0;
  virtual const std::string& failure() const = 0;
};

// Appends to a string the caller owns, which must outlive the object. Never fails.
class StringOutput : public RunOutput {
 public:
  explicit StringOutput(std::string& target) : target_(target) {}
  bool write(std::string_view text) override {
    target_.append(text);
    return true;
  }
  const std::string& failure() const override { return failure_; }

 private:
  std::string& target_;
  std::string failure_;
};

// Writes to a file with one write call per piece of text, nothing kept back in a buffer. Every
// write and the close are checked; a failure reads "conctest: cannot write PATH: TEXT". A file
// opened to be replaced is written beside its path and renamed into place by close(), so that the
// path always holds the old file or the new one whole.
class FileOutput : public RunOutput {
 public:
  FileOutput() = default;
  ~FileOutput() override;  // closes the file if close() was not called
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Creates or truncates path; with replace, when path is a regular file or does not exist,
  // writes instead a new file beside it (PATH.tmp-PID) that close() renames to path. False, with
  // failure() "conctest: cannot open PATH: TEXT", when it cannot be opened.
  bool open(const std::string& path, bool replace = false);
  bool write(std::string_view text) override;
  // Closes the file, and renames a replacing file into place; false (with failure() set) when the
  // close or the rename reports an error, or an earlier write failed: a replacing file is then
  // removed and the old file left as it was.
  bool close();
  const std::string& failure() const override { return failure_; }

 private:
  bool fail(const std::string& what, int error_number);

  int fd_ = -1;
  std::string path_;
  std::string temporary_;  // the replacing file while it is written; "" when writing path_ itself
  std::string failure_;
};
