#include "crash/crash_app.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/error_text.h"
#include "common/whole_file.h"
#include "crash/crash_cycle.h"
#include "crash/crash_options.h"
#include "crash/crash_report.h"
#include "crash/data_directory.h"
#include "crash/final_check_handoff.h"
#include "crash/power/power_loss_mount.h"
#include "launch/interrupt_watch.h"
#include "launch/server_registry.h"

namespace crash {

namespace {

constexpr const char* PROGRAM = "conctest-crash";
constexpr int EXIT_FOUND = 4;
constexpr int EXIT_CANNOT_RUN = 1;
constexpr int EXIT_BAD_COMMAND_LINE = 2;
// The grace between SIGTERM and SIGKILL when an interrupt stops the server.
constexpr int INTERRUPT_GRACE_MS = 2000;
// How long an interrupt waits, beyond the cycle under way and a restart, for the final check.
constexpr int64_t FINAL_CHECK_LIMIT_MS = 30'000;

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

// The data directory and the file system on it, taken down once: by the run's end or by the
// interrupt watcher, whichever comes first.
class DataDirectoryOwner {
 public:
  DataDirectoryOwner(std::string path, bool keep) : path_(std::move(path)), keep_(keep) {}
  ~DataDirectoryOwner() { (void)release(); }
  void set_mount(std::unique_ptr<PowerLossMount> mount) { mount_ = std::move(mount); }
  PowerLossMount* mount() { return mount_.get(); }
  // Unmounts and removes the directory, or keeps it with what the server left there (written
  // out of the file system's memory when there is one); idempotent. Fails when a kept file
  // cannot be written.
  common::Status release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return common::Status();
    released_ = true;
    if (mount_) mount_->unmount();
    if (!keep_) {
      launch::remove_tree(path_);
      return common::Status();
    }
    return mount_ ? mount_->write_files(path_) : common::Status();
  }

 private:
  std::mutex mutex_;
  std::string path_;
  bool keep_;
  bool released_ = false;
  std::unique_ptr<PowerLossMount> mount_;
};

// Prints text on standard output at once, clearing a progress line first when there is one.
// The first failure to write is kept in unwritable ("cannot write the report to standard
// output: TEXT"); nothing more is written after it.
void print(const std::string& text, bool progress, std::string& unwritable) {
  if (!unwritable.empty()) return;
  if (progress) std::fputs("\r\033[K", stderr);
  bool written = std::fputs(text.c_str(), stdout) >= 0;
  written = std::fflush(stdout) == 0 && written;
  if (!written) {
    unwritable = common::system_error("cannot write the report to standard output");
  }
}

int run(CrashOptions& options) {
  if (!options.seed_given) options.seed = std::random_device{}();
  std::string data_dir;
  common::Status made = make_data_directory(data_dir);
  if (!made.ok()) return fail(made.message(), EXIT_CANNOT_RUN);
  DataDirectoryOwner owner(data_dir, options.keep);
  launch::ServerRegistry registry;
  FinalCheckHandoff handoff;
  const std::chrono::milliseconds handoff_limit(options.max_ms + options.recovery_timeout_s * 1000 +
                                                FINAL_CHECK_LIMIT_MS);
  launch::InterruptWatch watch(
      registry, INTERRUPT_GRACE_MS, PROGRAM, [&owner] { (void)owner.release(); },
      [&handoff, handoff_limit] { handoff.ask_and_wait(handoff_limit); });
  if (options.power_loss) {
    std::unique_ptr<PowerLossMount> mount;
    common::Status mounted = mount_power_loss(data_dir, options.torn, options.seed, mount);
    if (!mounted.ok()) return fail(mounted.message(), EXIT_CANNOT_RUN);
    owner.set_mount(std::move(mount));
  }
  const bool progress = isatty(STDERR_FILENO) == 1;
  std::string unwritable;
  print("seed " + std::to_string(options.seed) + "\n", false, unwritable);
  RunTotals totals;
  {
    CrashCycles cycles(options, data_dir, registry, owner.mount());
    common::Status started = cycles.start();
    if (!started.ok()) return fail(started.message(), EXIT_CANNOT_RUN);
    handoff.set_running(true);
    for (int64_t cycle = 1; cycle <= options.kills; ++cycle) {
      CycleResult result = cycles.run_cycle(cycle);
      totals.add(result);
      print(cycle_report(result), progress, unwritable);
      if (progress) {
        std::fprintf(stderr, "cycle %lld of %lld\r", static_cast<long long>(cycle),
                     static_cast<long long>(options.kills));
      }
      if (result.recovery_ms < 0) break;  // no server to run the next cycle on
      if (!unwritable.empty()) break;     // a report nobody can read: the run ends
      if (handoff.asked()) break;         // an interrupt: the final check, then its exit
    }
    // Every row acknowledged in the run, read back from the server the last cycle left up.
    if (unwritable.empty()) {
      FinalCheck check = cycles.final_check();
      if (check.made) {
        totals.add_final(check);
        print(final_check_report(check), progress, unwritable);
      }
    }
    if (handoff.asked()) {
      // The watcher stops the server, takes the data directory down and ends the process.
      handoff.answer();
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    handoff.set_running(false);
    cycles.stop();
  }
  print(summary_line(totals), progress, unwritable);
  common::Status released = owner.release();
  if (!released.ok()) return fail(released.message(), EXIT_CANNOT_RUN);
  if (options.keep) print("data directory kept: " + data_dir + "\n", false, unwritable);
  if (!unwritable.empty()) return fail(unwritable, EXIT_CANNOT_RUN);
  if (!options.json_path.empty()) {
    common::Status written =
        common::write_whole_file(options.json_path, json_report(totals, options.seed));
    if (!written.ok()) return fail(written.message(), EXIT_CANNOT_RUN);
  }
  return totals.findings.any() ? EXIT_FOUND : 0;
}

}  // namespace

int conctest_crash_main(int argc, char** argv) {
  // A reader that goes away (`| head`) must not end the run with its server still running: a
  // write to it fails instead, and the run stops cleanly. Servers start with SIGPIPE's default.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CrashOptions options;
  common::CommandLineRequest outcome;
  common::Status parsed = parse_crash_options(args, options, outcome);
  if (!parsed.ok()) {
    return fail(parsed.message() + " (see conctest-crash --help)", EXIT_BAD_COMMAND_LINE);
  }
  if (outcome == common::CommandLineRequest::HELP) {
    return std::fputs(crash_usage().c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
  }
  if (outcome == common::CommandLineRequest::VERSION) {
    std::string line = crash_version_line() + "\n";
    return std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
  }
  return run(options);
}

}  // namespace crash
