#pragma once
// StepScheduler: the steps of one permutation over the sessions' connections, with waiting steps,
// markers and the give-up limit, reported in the order run_case (case_run.h) describes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/session_transport.h"
#include "conctest/blocked_probe.h"
#include "conctest/case_file.h"
#include "conctest/case_run.h"
#include "conctest/run_reporter.h"

namespace conctest {

// One session's connection during the steps.
struct SessionLink {
  int fd = -1;                   // the transport's handle of the connection; -1: none
  bool ended = false;            // closed: by the server, after a failed send, or given up
  std::optional<size_t> active;  // the entry whose statement is in flight on it
  int64_t sent_us = 0;           // when that statement went out
  std::string after;             // the label of what was last sent on it ("step a", ...)
  bool quiet_end = false;        // the server ended it while idle: not watched until a send
  // When that statement's latest chance to finish began: its send, or the completion of another
  // step since. The time rule gives it wait_ms from here; a probe asks again from here.
  int64_t chance_us = 0;
  bool blocked = false;       // the probe said it waits for a lock, since its latest chance
  int64_t next_probe_us = 0;  // when the probe asks next, while not blocked
};

class StepScheduler {
 public:
  // links: one per session of file, open (or ended) on transport, owned by the caller, who
  // closes what is still open afterwards. wait_ms < 0: every reply awaited without limit, markers
  // without effect. probe (used with wait_ms >= 0 only; null: none) tells which steps wait, and
  // must outlive the scheduler; without it a step waits when its reply has not come wait_ms into
  // its chance. stop (may be null) ends the run when set. lost_reply: what a closed connection or
  // a failed receive does to the step's session (case_run.h). Every time is read from the
  // transport's clock. reorder: CaseRunOptions::reorder_around_waits (ignored for a permutation
  // with markers).
  StepScheduler(const CaseFile& file, size_t permutation, std::vector<SessionLink>& links,
                int64_t wait_ms, dbclient::SessionTransport& transport, RunReporter& reporter,
                BlockedProbe* probe = nullptr, dbclient::StopFlag stop = nullptr,
                LostReply lost_reply = LostReply::ENDS_SESSION, bool reorder = false);

  // Runs and reports every entry of the permutation; returns when each has completed, been given
  // up, skipped or not run, a write of the report failed, or stop was set (then every reply
  // received is reported, and each step still in flight is reported as interrupted).
  void run();

  // Bytes that came on a session's connection while none of its statements was in flight: told in
  // the report after what was last sent on it, and on the diagnostics stream; the run is then
  // incomplete. Also used by the caller for the sessions' own setup and teardown.
  static void report_unexpected(RunReporter& reporter, size_t permutation, const SessionLink& link,
                                const std::string& bytes);

 private:
  enum class Outcome { PENDING, REPLIED, ENDED, GIVEN_UP, NOT_RUNNABLE, SKIPPED, NOT_RUN };
  struct Chunk {
    enum Kind { STATEMENT, REPLY, EVENT };
    Kind kind;
    std::string text;     // a statement or event line with its line feed, or the reply as received
    bool filled = false;  // a reply that filled the receive buffer
  };
  struct EntryRun {
    size_t step = 0;
    size_t session = 0;
    size_t sent = 0;  // statements sent so far
    Outcome outcome = Outcome::PENDING;
    bool held_by_markers = false;                // has markers, so counts as waiting for "*"
    bool any_session = false;                    // has the "*" marker
    std::vector<std::optional<size_t>> targets;  // the entries whose reports its markers await
    bool done_reported = false;
    std::vector<Chunk> chunks;
    size_t reported = 0;  // chunks written so far
  };

  bool complete(const EntryRun& e) const { return e.outcome != Outcome::PENDING; }
  void start_entry(size_t index);
  void resolve_markers(size_t index);
  void send_next(size_t index);
  void add_chunk(size_t index, Chunk::Kind kind, std::string text);
  // event: the transcript's word for it; told: the diagnostic's, when it differs.
  void end_session(size_t index, Outcome outcome, const std::string& why,
                   const char* event = "ended by the server", const char* told = nullptr);
  void check_unexpected(SessionLink& link);
  void interrupt();

  // Taking replies. Each returns once its condition holds.
  template <typename Done>
  bool take_replies_until(Done done);  // false: the give-up limit passed without a reply
  void settle();  // every statement in flight answered, or waiting by the probe or the time rule
  void give_others_a_chance(const SessionLink& completed);
  void ask_probe(size_t session);
  bool poll_once();                     // true when it sent a further statement of a step
  bool poll_links(int64_t timeout_us);  // one poll over the links in flight; true: took something
  bool take(SessionLink& link, bool wait = false);
  int64_t now_us() const { return transport_.clock().now_us(); }

  // Reporting.
  bool may_report(size_t index) const;
  void report_start(size_t index);
  void report_completions(bool final);
  void report_rest(size_t index);
  void write_chunks(EntryRun& e, size_t end);
  void give_up(size_t first_unsent);
  void report_not_run(size_t first_unsent);
  bool other_in_flight(const SessionLink& link) const;  // another session has a statement out
  void not_runnable(size_t next);
  void bring_forward(size_t next);  // reorder_: a step of a session without a statement out

  const CaseFile& file_;
  size_t permutation_;
  const std::vector<PermutationEntry>& entries_in_file_;
  std::vector<SessionLink>& links_;
  dbclient::SessionTransport& transport_;
  int64_t wait_us_;   // < 0: no limit
  int64_t limit_us_;  // the give-up limit; < 0: none
  RunReporter& reporter_;
  BlockedProbe* probe_;  // null: waiting is judged by time
  dbclient::StopFlag stop_;
  LostReply lost_reply_;
  bool reorder_;  // entries not yet sent may be put off (reorder_around_waits); no markers then
  std::vector<EntryRun> entries_;
  // For each step, its entries in order, and how many of them come before the entry whose markers
  // were resolved last (entries are resolved in order, so each list is walked once).
  std::vector<std::vector<size_t>> runs_of_step_;
  std::vector<size_t> runs_passed_;
  std::vector<size_t> pending_;  // reported as waiting, completion not yet reported
  std::vector<std::set<size_t>> pending_runs_of_step_;  // pending_'s entries, by step
  std::optional<size_t> live_;  // the entry being sent: its statement lines go out at once
  bool sent_further_ = false;   // a reply made a step send its next statement
};

}  // namespace conctest
