#pragma once
// RunObserver: what a run sent and received, session by session, told to whoever needs it beside
// the report (the judge records each session's statement stream with it), and the seam where the
// observer chooses each permutation's server and adds lines after each permutation's report.
// Every hook is called from the run's own thread, in the order things happen on the connections.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "client/connection.h"
#include "common/status.h"

namespace conctest {

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Before permutation (counting from 0) opens its first connection. address starts as the run's
  // server; the observer may point it elsewhere (a fresh server for this permutation). A failure
  // stops the run with RUN_FAILED and the failure's message.
  virtual common::Status permutation_starts(size_t /*permutation*/,
                                            dbclient::ServerAddress& /*address*/) {
    return common::Status();
  }

  // A statement about to be sent on session's connection: one of its session setup (step empty,
  // label "session NAME setup"), a step's (step: its index in CaseFile::steps, label "step NAME")
  // or its session teardown. Called before the send, so a statement whose send fails is seen too.
  virtual void statement_sent(size_t /*session*/, std::optional<size_t> /*step*/,
                              const std::string& /*label*/, const std::string& /*sql*/) {}

  // The reply to the statement last sent on session's connection, as received. A statement
  // without this call got no reply (given up, ended by the server, or its send failed).
  virtual void reply_received(size_t /*session*/, const std::string& /*reply*/) {}

  // A statement of the case's setup block and its reply (answered false: none came).
  virtual void setup_replied(const std::string& /*sql*/, bool /*answered*/,
                             const std::string& /*reply*/) {}

  // A final statement (CaseRunOptions::final_sqls) and its reply (answered false: none came).
  virtual void final_replied(const std::string& /*sql*/, bool /*answered*/,
                             const std::string& /*reply*/) {}

  // The step (index in CaseFile::steps) had no reply wait_ms after its statement: it waited.
  virtual void step_waited(size_t /*step*/) {}

  // The permutation cannot run as written: the step waits on a lock (the blocked probe says so)
  // while its session's next step is due and no other session has a statement in flight. The
  // step is ended and the rest of the permutation not run.
  virtual void permutation_not_runnable(size_t /*step*/) {}

  // After permutation's last line, with every connection of it closed (its teardown block run).
  // Returns lines (without line feeds) that the run appends to the transcript and writes to the
  // diagnostics, each as "conctest: permutation K: LINE". Not called when the permutation could
  // not run (RUN_FAILED) or a write of the report failed.
  virtual std::vector<std::string> permutation_ended(size_t /*permutation*/) { return {}; }
};

}  // namespace conctest
