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
// write and the close are checked; a failure reads "conctest: cannot write PATH: TEXT".
class FileOutput : public RunOutput {
 public:
  FileOutput() = default;
  ~FileOutput() override;  // closes the file if close() was not called
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Creates or truncates path. False, with failure() "conctest: cannot open PATH: TEXT", when it
  // cannot be opened.
  bool open(const std::string& path);
  bool write(std::string_view text) override;
  // Closes the file; false (with failure() set) when the close reports an error.
  bool close();
  const std::string& failure() const override { return failure_; }

 private:
  bool fail(const std::string& what, int error_number);

  int fd_ = -1;
  std::string path_;
  std::string failure_;
};
