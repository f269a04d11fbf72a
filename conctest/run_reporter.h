#pragma once
// RunReporter: what a run writes, in one place. In the transcript form it writes conctest's own
// lines and every reply; in the reply-log form only the replies to the steps' statements, as
// received. Diagnostics go, one line each, to the diagnostics stream. It also keeps what the exit
// status needs: whether anything was left incomplete and whether a write failed.

#include <cstdio>
#include <string>
#include <string_view>

#include "common/status.h"
#include "conctest/case_run.h"

class RunReporter {
 public:
  // output, diagnostics (null: nowhere) and observer (null: none) must outlive the reporter.
  RunReporter(RunOutput& output, RunReportForm form, std::FILE* diagnostics,
              RunObserver* observer = nullptr)
      : output_(output),
        transcript_(form == RunReportForm::TRANSCRIPT),
        diagnostics_(diagnostics),
        observer_(observer) {}

  bool transcript() const { return transcript_; }
  // Who is told what the run sends and receives (run_observer.h); null when nobody.
  RunObserver* observer() const { return observer_; }

  // A line of conctest's own (with its line feed); transcript only.
  void line(std::string_view text) {
    if (transcript_) write(text);
  }
  // A reply: in the transcript as a reply block (filled: it filled the receive buffer), in the
  // reply log only when it is a step's, up to its first NUL byte.
  void reply(std::string_view text, bool of_step, bool filled = false);

  // Writes "conctest: permutation K: TEXT" as a diagnostic line; K counts from 1.
  void diagnose(size_t permutation, const std::string& text);

  // Something was given up, not run, skipped or ended by the server.
  void mark_incomplete() { incomplete_ = true; }
  bool incomplete() const { return incomplete_; }
  // A write failed; from then on nothing more is written.
  bool failed() const { return !failure_.ok(); }
  // The failed write's report; ok while every write succeeded.
  const common::Status& failure() const { return failure_; }

 private:
  void write(std::string_view text) {
    if (failure_.ok()) failure_ = output_.write(text);
  }

  RunOutput& output_;
  bool transcript_;
  std::FILE* diagnostics_;
  RunObserver* observer_;
  bool incomplete_ = false;
  common::Status failure_;
};
