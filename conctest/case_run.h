#pragma once
// The run engine: every run of a case file (conctest's default run, -w, -t, the suite and the
// judge) goes through run_case. One thread watches every session's connection: after sending a
// step's statement it waits up to wait_ms for the reply; a step whose reply has not come by then
// is waiting, and the run goes on with the next step. Replies are reported in a fixed order (see
// run_case), so the same case against the same deterministic server gives the same report every
// time. The connections and the clock come from a SessionTransport (client/session_transport.h).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "client/connection.h"
#include "common/status.h"
#include "conctest/blocked_probe.h"
#include "conctest/case_file.h"
#include "conctest/run_options.h"
#include "conctest/run_output.h"

namespace dbclient {
class SessionTransport;  // client/session_transport.h
}

namespace conctest {

class RunObserver;  // conctest/run_observer.h

// What a statement on a session's connection that gets no reply (the server closed the
// connection, or the receive failed) does to its session.
enum class LostReply {
  ENDS_SESSION,  // the step is ended by the server; the session's later steps are skipped
  READS_EMPTY,   // it reads as an empty reply and the session goes on (the default run, whose
                 // transport has told the loss itself)
};

struct CaseRunOptions {
  dbclient::ServerAddress server;
  int64_t wait_ms = -1;               // -1: every reply is awaited without limit (no waiting steps)
  std::FILE* diagnostics = stderr;    // where given-up / ended-by-server reports go; null: nowhere
  dbclient::StopFlag stop = nullptr;  // set (by a signal handler) to end the run early; may be null
  // With wait_ms >= 0: the server tells which steps wait for a lock (both statements set), or,
  // when both are empty, a step waits when its reply has not come within wait_ms.
  BlockedProbeStatements probe;
  RunObserver* observer = nullptr;  // told what is sent and received; null: nobody
  // The connections and the clock; null: the poll transport (client/poll_transport.h). Must outlive
  // the run, and serves one run at a time unless it says otherwise.
  dbclient::SessionTransport* transport = nullptr;
  LostReply lost_reply = LostReply::ENDS_SESSION;
  // With wait_ms >= 0, for a permutation without markers: its order is the one wished for, and a
  // step whose session still waits is put off: the first later step whose session has no
  // statement in flight is sent in its place (each session's own order kept), so no step waits
  // behind its own session's. The transcript's step lines show the order run.
  bool reorder_around_waits = false;

  // Sent after every session's connection has closed and before the teardown block, over a
  // connection of their own, and told to the observer only, not reported (the judge's final
  // reads, like its replays); none by default.
  std::vector<std::string> final_sqls;
};

// How a run went, and the program's exit status for it.
constexpr int RUN_COMPLETE = 0;    // every statement answered
constexpr int RUN_FAILED = 1;      // the run could not go on
constexpr int RUN_INCOMPLETE = 3;  // a step given up, not run, skipped or ended by the server

// What run_case and run_case_transcript return: the run's outcome, and why it failed.
struct RunResult {
  int outcome = RUN_COMPLETE;  // RUN_COMPLETE, RUN_INCOMPLETE or RUN_FAILED
  common::Status status;  // failed exactly when outcome is RUN_FAILED, with the one-line reason
};

// What the run writes: the transcript, or the raw reply log (the replies to the steps'
// statements, with nothing between them, in the order the steps are reported).
enum class RunReportForm { TRANSCRIPT, REPLY_LOG };

// Runs every permutation of file against options.server and writes its report to output.
//
// For each permutation: the setup statements over a connection of their own (stopping at the
// first one not answered); one connection per session, in session order; each session's setup;
// the steps; each session's teardown and the session connections closed, in session order; the
// final statements (options.final_sqls), then the teardown statements, each over a connection of
// their own.
//
// A step's statements are sent one after another on its session's connection, each after the
// reply to the one before. With wait_ms >= 0:
// - a statement whose reply has not come wait_ms after it was sent leaves its step waiting, and
//   the run goes on; its reply is taken whenever it arrives, and the step's next statement, if
//   any, is sent then;
// - before a step of a session whose step still waits, the run takes replies until that step
//   completes, then reports the completed waiting steps, and only then sends the step;
// - after each step, the run reports that step (its replies, or its waiting mark), polls every
//   connection with a statement in flight once more without waiting, and reports every waiting
//   step that has completed, in the order they were sent;
// - a marker holds a step's report until the steps it names have been reported ("*": until no
//   other session has a completed step whose report is due); a held step is reported as waiting.
//   "NAME notices N" is taken as NAME: the protocol carries no notices;
// - when the run cannot go on (the next step's session waits, or every step is sent and some
//   wait) and no reply comes for give_up_limit_ms, every waiting step is given up and its
//   connection closed, the steps not sent are reported as not run, and the run goes on with the
//   teardown and the next permutation. With options.probe, when the next step's session waits,
//   the probe says for a lock, and no other session has a statement in flight, nothing can free
//   it: the permutation is not runnable, reported at once as "permutation K: not runnable: step
//   X waits on a lock while its session's next step is due", its waiting step ended ("... step
//   X not runnable") and the steps not sent reported as not run (the run is incomplete);
// - after a step completes (or its session ends), every step still waiting gets a new chance to
//   finish before the next step is sent: wait_ms more, or with options.probe until the server says
//   it is blocked again;
// - with options.probe, each session sends probe.session_id right after its connection opens (its
//   reply's last line is the session's id, not reported), and a step waits exactly when the probe,
//   sent on a monitor connection of its own, says its session is blocked; a step that is slow but
//   not blocked is awaited up to the give-up limit. A probe that fails is reported, counts as
//   incomplete, and the time rule takes over for the rest of the permutation.
// A connection that the server closes, a failed receive or a failed send ends that session's
// step ("ended by the server"; a send that found no room for the give-up limit: "given up: the
// server stopped reading") and skips the session's later steps; the other sessions go on. With
// LostReply::READS_EMPTY a closed connection or a failed receive on a session's connection is an
// empty reply instead, and the session goes on (its setup too). Bytes
// that come on a session's connection while none of its statements is in flight are no reply:
// they are reported as "... unexpected bytes from the server after LABEL: 'BYTES'" and make the
// run incomplete. A connection that the server does not accept within the give-up limit ends the
// run, incomplete, with "... connection given up: REASON". When options.stop is set, the run ends
// at once: every reply received is reported, each statement still in flight marked
// "interrupted", and nothing more is sent (no teardown either); the run is then incomplete.
// Every diagnostic is one line on options.diagnostics as well. An observer, when given, is told
// every statement and reply of the sessions' connections and may choose each permutation's server
// and add lines after it (run_observer.h).
//
// Never ends the process and keeps no global state. Returns RUN_COMPLETE, RUN_INCOMPLETE, or
// RUN_FAILED with the one-line reason (a connection that cannot be opened, an output that cannot
// be written: the output's report).
RunResult run_case(const CaseFile& file, const CaseRunOptions& options, RunReportForm form,
                   RunOutput& output);

// Runs every permutation of file against the server and appends its transcript to transcript.
// Never ends the process and keeps no global state (safe in several threads at once, each with its
// own arguments). Returns what run_case returns.
RunResult run_case_transcript(const CaseFile& file, const CaseRunOptions& options,
                              std::string& transcript);

}  // namespace conctest
