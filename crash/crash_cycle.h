#pragma once
// CrashCycles: the server under test started on the data directory, its tables made, and then
// one kill cycle after another: the clients' workload, a SIGKILL of the server's process group
// at a time drawn from the clock while statements are in flight, a power cut of the data
// directory when there is one, the restart on the same directory, and the check.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "crash/client_run.h"
#include "crash/crash_options.h"
#include "crash/crash_verify.h"
#include "crash/power_cut.h"
#include "crash/row_history.h"
#include "launch/server_process.h"
#include "launch/server_registry.h"

namespace crash {

// One cycle's outcome.
struct CycleResult {
  int64_t cycle = 0;
  int64_t killed_after_ms = 0;  // from the clients' start to the kill
  int64_t acknowledged = 0;     // operations whose commit (or single statement) was answered OK
  int64_t in_flight = 0;        // statements sent before the kill, not answered by then
  int64_t recovery_ms = -1;     // restart to ready; -1 when it did not become ready
  Findings findings;
  std::string recovery_detail;  // a recovery failure: why, then the server's last lines
};

// The final check: every log and group row acknowledged in the run, read back at its end.
struct FinalCheck {
  bool made = false;    // false: no server was up to read from
  int64_t rows = 0;     // acknowledged rows held against what was read
  int64_t missing = 0;  // of them, not there, whether a cycle's sample reported them or not
  Findings findings;    // the losses no cycle had reported, or a recovery finding
};

class CrashCycles {
 public:
  // options, registry and power (null: plain kills) must outlive this object; data_dir is the
  // directory that {dir} stands for, made by the caller.
  CrashCycles(const CrashOptions& options, std::string data_dir, launch::ServerRegistry& registry,
              PowerCut* power);
  ~CrashCycles();
  CrashCycles(const CrashCycles&) = delete;
  CrashCycles& operator=(const CrashCycles&) = delete;

  // Starts the server and makes the tool's tables; with a power cut, then makes them durable.
  // Fails when the server does not become ready within the recovery time-out or refuses a
  // set-up statement: the tool cannot run.
  common::Status start();

  // Runs cycle number cycle (1, 2, ...) of a server that start() made ready. After a recovery
  // failure no later cycle can run.
  CycleResult run_cycle(int64_t cycle);

  // Reads back every log and group row acknowledged by the cycles run so far from the server
  // the last cycle left ready, window by window; made is false when there is none (a recovery
  // failure, or before the first cycle). A refused query is a recovery finding.
  FinalCheck final_check();

  // Stops the server (SIGTERM, then SIGKILL after a grace time).
  void stop();

 private:
  // Starts the server (a restart, after the first) and waits until it is ready; on failure,
  // detail is the end of its output.
  common::Status start_server(int64_t& ready_ms, std::string& detail);
  // Runs the clients on the ready server and kills its group after the cycle's drawn time;
  // fills each client's log and ids. Returns the kill's time from the clients' start, in
  // microseconds; the server is gone afterwards.
  int64_t run_workload(int64_t cycle, std::vector<ClientLog>& logs, std::vector<IdCounters>& ids);
  // Restarts the server and checks what the operations left, and the rows of the earlier cycles
  // that history_ samples, into result; then keeps the cycle's rows that were there in history_.
  void restart_and_check(const std::vector<Operation>& operations,
                         const std::vector<IdCounters>& ids, CycleResult& result);

  const CrashOptions& options_;
  std::string data_dir_;
  launch::ServerRegistry& registry_;
  PowerCut* power_;
  std::unique_ptr<launch::ServerProcess> server_;
  Baseline baseline_;
  RowHistory history_;
};

}  // namespace crash
