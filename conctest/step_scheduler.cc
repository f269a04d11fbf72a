#include "conctest/step_scheduler.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "conctest/run_observer.h"
#include "conctest/transcript_format.h"

namespace conctest {

namespace {

// A statement sent less than this long ago may be awaited by a receive with the full wait as its
// time-out: the wait then ends at most this much late.
constexpr int64_t JUST_SENT_US = 1000;

// With a probe: the first question comes this long after a statement's chance begins (most
// statements are answered sooner, and are never asked about), the next ones at this interval
// while the server says the statement is not blocked.
constexpr int64_t FIRST_PROBE_US = 1000;
constexpr int64_t PROBE_INTERVAL_US = 3000;

}  // namespace

StepScheduler::StepScheduler(const CaseFile& file, size_t permutation,
                             std::vector<SessionLink>& links, int64_t wait_ms,
                             dbclient::SessionTransport& transport, RunReporter& reporter,
                             BlockedProbe* probe, dbclient::StopFlag stop, LostReply lost_reply,
                             bool reorder)
    : file_(file),
      permutation_(permutation),
      entries_in_file_(file.permutations[permutation].entries),
      links_(links),
      transport_(transport),
      wait_us_(wait_ms < 0 ? -1 : wait_ms * 1000),
      limit_us_(wait_ms < 0 ? -1 : give_up_limit_ms(wait_ms) * 1000),
      reporter_(reporter),
      probe_(wait_ms < 0 ? nullptr : probe),
      stop_(stop),
      lost_reply_(lost_reply),
      reorder_(reorder && wait_ms >= 0 &&
               std::none_of(entries_in_file_.begin(), entries_in_file_.end(),
                            [](const PermutationEntry& entry) { return !entry.markers.empty(); })) {
  entries_.resize(entries_in_file_.size());
  runs_of_step_.resize(file.steps.size());
  runs_passed_.assign(file.steps.size(), 0);
  pending_runs_of_step_.resize(file.steps.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].step = entries_in_file_[i].step;
    entries_[i].session = file.steps[entries_[i].step].session;
    runs_of_step_[entries_[i].step].push_back(i);
  }
}

void StepScheduler::run() {
  for (size_t i = 0; i < entries_.size() && !reporter_.failed(); ++i) {
    if (reorder_) bring_forward(i);
    SessionLink& link = links_[entries_[i].session];
    if (link.active && probe_ != nullptr && link.blocked && !other_in_flight(link)) {
      not_runnable(i);
      return;
    }
    if (link.active) {
      // The session's previous step still waits: it completes before this one is sent.
      size_t waiting = *link.active;
      if (!take_replies_until([&] { return complete(entries_[waiting]); })) {
        if (dbclient::stop_requested(stop_)) return interrupt();
        give_up(i);
        return;
      }
      do settle();
      while (poll_once());
      report_completions(false);
    }
    if (dbclient::stop_requested(stop_)) return interrupt();
    start_entry(i);
    do settle();
    while (poll_once());
    report_start(i);
    if (dbclient::stop_requested(stop_)) return interrupt();
    report_completions(false);
  }
  if (reporter_.failed()) return;
  bool all_done = take_replies_until([&] {
    return std::none_of(links_.begin(), links_.end(),
                        [](const SessionLink& l) { return l.active; });
  });
  if (dbclient::stop_requested(stop_)) return interrupt();
  if (!all_done) {
    give_up(entries_.size());
    return;
  }
  report_completions(true);
}

// Sends the entry's first statement, or settles at once an entry that has none or whose session
// has ended.
void StepScheduler::start_entry(size_t index) {
  EntryRun& e = entries_[index];
  resolve_markers(index);
  live_ = index;
  if (links_[e.session].ended) {
    add_chunk(index, Chunk::EVENT, event_line(step_label(file_, e.step), "skipped"));
    e.outcome = Outcome::SKIPPED;
    reporter_.mark_incomplete();
    return;
  }
  if (file_.steps[e.step].sqls.empty()) {
    add_chunk(index, Chunk::EVENT, event_line(step_label(file_, e.step), "has no statements"));
    e.outcome = Outcome::REPLIED;
    return;
  }
  send_next(index);
}

// Each marker naming a step awaits the report of that step's latest run whose report is still
// due, or else of its next run in the permutation; a step that has neither holds nothing.
void StepScheduler::resolve_markers(size_t index) {
  EntryRun& e = entries_[index];
  for (const StepMarker& marker : entries_in_file_[index].markers) {
    e.held_by_markers = true;
    if (marker.any_session) {
      e.any_session = true;
      continue;
    }
    std::optional<size_t> target;
    const std::set<size_t>& due = pending_runs_of_step_[marker.step];
    if (!due.empty()) target = *due.rbegin();
    if (!target) {
      // The marker's step's first run after this entry; entries are resolved in order, so each
      // step's list of runs is walked once in all.
      const std::vector<size_t>& runs = runs_of_step_[marker.step];
      size_t& passed = runs_passed_[marker.step];
      while (passed < runs.size() && runs[passed] <= index) ++passed;
      if (passed < runs.size()) target = runs[passed];
    }
    e.targets.push_back(target);
  }
}

void StepScheduler::send_next(size_t index) {
  EntryRun& e = entries_[index];
  SessionLink& link = links_[e.session];
  const std::string& sql = file_.steps[e.step].sqls[e.sent];
  // The raw log has no statement lines; only the chunk's place counts there.
  check_unexpected(link);  // what came since the last reply is no reply to this statement
  add_chunk(index, Chunk::STATEMENT,
            reporter_.transcript() ? statement_line(step_label(file_, e.step), sql) : "");
  if (RunObserver* observer = reporter_.observer()) {
    observer->statement_sent(e.session, e.step, step_label(file_, e.step), sql);
  }
  link.after = step_label(file_, e.step);
  link.quiet_end = false;
  common::Status sent = transport_.send(link.fd, sql, limit_us_ < 0 ? -1 : limit_us_ / 1000);
  if (sent.is_timed_out()) {  // no room for the statement
    end_session(index, Outcome::ENDED, sent.message(), "given up: the server stopped reading",
                "given up");
    return;
  }
  if (!sent.ok()) {
    end_session(index, Outcome::ENDED, sent.message());
    return;
  }
  ++e.sent;
  link.active = index;
  link.sent_us = now_us();
  link.chance_us = link.sent_us;
  link.blocked = false;
  link.next_probe_us = link.sent_us + FIRST_PROBE_US;
}

// A step has completed (or its session ended), which may have freed what other steps wait for:
// every other statement in flight gets a new chance to finish before the next step is sent.
void StepScheduler::give_others_a_chance(const SessionLink& completed) {
  int64_t now = now_us();
  for (SessionLink& link : links_) {
    if (&link == &completed || !link.active) continue;
    link.chance_us = now;
    link.blocked = false;
    link.next_probe_us = now + FIRST_PROBE_US;
  }
}

// Asks the server whether the session's statement in flight waits for a lock. A probe that fails
// is reported once, and waits are judged by time for the rest of the permutation.
void StepScheduler::ask_probe(size_t session) {
  SessionLink& link = links_[session];
  common::Result<bool> blocked = probe_->ask(session);
  if (!blocked.ok()) {
    reporter_.diagnose(permutation_, "the blocked probe failed (" + blocked.status().message() +
                                         "); waiting steps are judged by time from here on");
    reporter_.mark_incomplete();
    probe_ = nullptr;
    return;
  }
  link.blocked = *blocked;
  link.next_probe_us = now_us() + PROBE_INTERVAL_US;
}

void StepScheduler::report_unexpected(RunReporter& reporter, size_t permutation,
                                      const SessionLink& link, const std::string& bytes) {
  std::string text = unexpected_bytes_text(link.after, bytes);
  reporter.line("... " + text + "\n");
  reporter.diagnose(permutation, text);
  reporter.mark_incomplete();
}

// Takes what came on an idle connection and reports it as unexpected.
void StepScheduler::check_unexpected(SessionLink& link) {
  if (link.fd < 0 || link.ended || link.quiet_end) return;
  std::string bytes = transport_.take_unexpected(link.fd, link.quiet_end);
  if (!bytes.empty()) report_unexpected(reporter_, permutation_, link, bytes);
}

void StepScheduler::add_chunk(size_t index, Chunk::Kind kind, std::string text) {
  EntryRun& e = entries_[index];
  e.chunks.push_back({kind, std::move(text)});
  // The step being sent shows what it sent at once, so an interrupted run shows where it stopped;
  // its last reply waits for its report, which a marker may hold.
  if (live_ == index && kind == Chunk::STATEMENT) write_chunks(e, e.chunks.size());
}

// Ends the entry's step and closes its session's connection; the session's later steps are
// skipped.
void StepScheduler::end_session(size_t index, Outcome outcome, const std::string& why,
                                const char* event, const char* told) {
  EntryRun& e = entries_[index];
  SessionLink& link = links_[e.session];
  std::string label = step_label(file_, e.step);
  if (outcome == Outcome::ENDED) {
    add_chunk(index, Chunk::EVENT, event_line(label, event));
    reporter_.diagnose(permutation_, label + " " + (told != nullptr ? told : event) + ": " + why);
  } else {
    add_chunk(index, Chunk::EVENT,
              event_line(label, outcome == Outcome::NOT_RUNNABLE ? "not runnable" : "given up"));
  }
  e.outcome = outcome;
  reporter_.mark_incomplete();
  if (link.fd >= 0) transport_.close(link.fd);
  link.fd = -1;
  link.ended = true;
  link.active.reset();
  give_others_a_chance(link);
}

template <typename Done>
bool StepScheduler::take_replies_until(Done done) {
  int64_t last_reply = now_us();
  while (!done()) {
    if (dbclient::stop_requested(stop_)) return false;
    int64_t timeout = -1;
    if (limit_us_ >= 0) {
      timeout = last_reply + limit_us_ - now_us();
      if (timeout <= 0) return false;
    }
    if (poll_links(timeout)) last_reply = now_us();
  }
  return true;
}

// Waits until every statement in flight has its reply or counts as waiting: with a probe, when the
// server says it is blocked (or it has gone the give-up limit without an answer); without one,
// when wait_ms have passed since its latest chance began.
void StepScheduler::settle() {
  for (;;) {
    if (dbclient::stop_requested(stop_)) return;
    int64_t now = now_us();
    // The common case, one statement in flight and sent just now: one receive that waits up to
    // wait_ms (the connection's receive time-out) does what poll and a receive would.
    if (probe_ == nullptr && wait_us_ != 0) {
      SessionLink* only = nullptr;
      size_t active = 0;
      for (SessionLink& link : links_) {
        if (link.active) {
          only = &link;
          ++active;
        }
      }
      if (active == 1 && now - only->sent_us < JUST_SENT_US) {
        take(*only, true);
        continue;
      }
    }
    if (probe_ != nullptr) {
      bool asked = false;
      for (size_t s = 0; s < links_.size() && probe_ != nullptr; ++s) {
        const SessionLink& link = links_[s];
        if (link.active && !link.blocked && link.next_probe_us <= now &&
            now - link.chance_us < limit_us_) {
          ask_probe(s);
          asked = true;
        }
      }
      if (asked) {
        poll_links(0);  // a reply that came while the probe was asked
        continue;
      }
    }
    int64_t first_deadline = -1;
    bool open = false;
    for (const SessionLink& link : links_) {
      if (!link.active) continue;
      if (wait_us_ < 0) {
        open = true;
        continue;
      }
      int64_t deadline;
      if (probe_ != nullptr) {
        if (link.blocked || now - link.chance_us >= limit_us_) continue;
        deadline = std::min(link.next_probe_us, link.chance_us + limit_us_);
      } else {
        deadline = link.chance_us + wait_us_;
        if (deadline <= now) continue;
      }
      if (!open || deadline < first_deadline) first_deadline = deadline;
      open = true;
    }
    if (!open) return;
    poll_links(wait_us_ < 0 ? -1 : std::max<int64_t>(0, first_deadline - now));
  }
}

bool StepScheduler::poll_once() {
  sent_further_ = false;
  poll_links(0);  // makes no system call when nothing is in flight
  return sent_further_;
}

// Polls the connections with a statement in flight for up to timeout_us (< 0: without limit) and
// takes one receive from each that is ready; the idle connections are watched too, and what comes
// on one is reported as unexpected (it answers nothing, so it does not end the wait).
bool StepScheduler::poll_links(int64_t timeout_us) {
  size_t active = 0, watched = 0;
  for (const SessionLink& link : links_) {
    active += link.active ? 1 : 0;
    watched += link.active || (link.fd >= 0 && !link.ended && !link.quiet_end) ? 1 : 0;
  }
  if (active == 0) return false;
  // Most runs have a handful of sessions: their set stays on the stack.
  int few_fds[64];
  bool few_ready[64];
  std::vector<int> many_fds;
  std::unique_ptr<bool[]> many_ready;
  int* fds = few_fds;
  bool* ready = few_ready;
  if (watched > 64) {
    many_fds.resize(watched);
    many_ready.reset(new bool[watched]);
    fds = many_fds.data();
    ready = many_ready.get();
  }
  size_t n = 0;
  for (const SessionLink& link : links_) {
    if (link.active || (link.fd >= 0 && !link.ended && !link.quiet_end)) fds[n++] = link.fd;
  }
  if (transport_.poll(fds, n, timeout_us, ready) == 0) return false;
  bool took = false;
  for (size_t i = 0; i < n; ++i) {
    if (!ready[i]) continue;
    for (SessionLink& link : links_) {
      if (link.fd != fds[i]) continue;
      if (link.active) {
        took = take(link) || took;
      } else {
        check_unexpected(link);
      }
      break;
    }
  }
  return took;
}

// One receive on a connection with a statement in flight (with wait, one that waits up to the
// connection's receive time-out); the reply belongs to that statement. Returns whether it took a
// reply or the end of the connection.
bool StepScheduler::take(SessionLink& link, bool wait) {
  size_t index = *link.active;
  dbclient::Reply reply = transport_.receive(
      link.fd, wait ? dbclient::ReceiveWait::UP_TO_TIME_OUT : dbclient::ReceiveWait::NONE);
  if (reply.outcome == dbclient::ReceiveOutcome::NOTHING_YET) return false;
  if (reply.outcome != dbclient::ReceiveOutcome::REPLY) {  // closed by the server, or failed
    if (lost_reply_ == LostReply::ENDS_SESSION) {
      end_session(index, Outcome::ENDED, reply.status.message());
      return true;
    }
    reply = dbclient::Reply{};  // reads as an empty reply
  }
  EntryRun& e = entries_[index];
  if (RunObserver* observer = reporter_.observer()) observer->reply_received(e.session, reply.text);
  add_chunk(index, Chunk::REPLY, std::move(reply.text));
  e.chunks.back().filled = reply.filled;
  link.active.reset();
  if (e.sent < file_.steps[e.step].sqls.size()) {
    send_next(index);
    sent_further_ = true;
  } else {
    e.outcome = Outcome::REPLIED;
    give_others_a_chance(link);
  }
  return true;
}

// Whether a completed entry's report may be written now: every marker satisfied. Steps that did
// not complete normally, and every step when there are no waiting steps, are never held.
bool StepScheduler::may_report(size_t index) const {
  const EntryRun& e = entries_[index];
  if (wait_us_ < 0 || e.outcome != Outcome::REPLIED) return true;
  for (const std::optional<size_t>& target : e.targets) {
    if (target && !entries_[*target].done_reported) return false;
  }
  if (e.any_session) {
    for (size_t other : pending_) {
      const EntryRun& o = entries_[other];
      if (other != index && o.session != e.session && complete(o) && !o.held_by_markers) {
        return false;
      }
    }
  }
  return true;
}

// The report of an entry just sent: all of it when it has completed and may be reported, else
// what it sent and the waiting mark (a completed step held by a marker keeps back its last reply).
void StepScheduler::report_start(size_t index) {
  EntryRun& e = entries_[index];
  live_.reset();
  if (complete(e) && may_report(index)) {
    write_chunks(e, e.chunks.size());
    e.done_reported = true;
    e.chunks = {};
    return;
  }
  size_t cut = 0;
  for (size_t i = 0; i < e.chunks.size(); ++i) {
    if (e.chunks[i].kind == Chunk::STATEMENT) cut = i + 1;
  }
  write_chunks(e, cut);
  reporter_.line(event_line(step_label(file_, e.step), "waiting"));
  RunObserver* observer = reporter_.observer();
  if (observer != nullptr && !complete(e)) observer->step_waited(e.step);
  pending_.push_back(index);
  pending_runs_of_step_[e.step].insert(index);
}

// Reports, in the order they were sent, the waiting entries that have completed and whose markers
// allow it, until none is left that may be reported. With final, the ones that markers still
// hold are then reported too, in the order they were sent.
void StepScheduler::report_completions(bool final) {
  bool progress = true;
  while (progress && !pending_.empty()) {
    progress = false;
    for (size_t i = 0; i < pending_.size(); ++i) {
      size_t index = pending_[i];
      if (!complete(entries_[index]) || !may_report(index)) continue;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      pending_runs_of_step_[entries_[index].step].erase(index);
      report_rest(index);
      progress = true;
      break;
    }
  }
  if (!final) return;
  std::vector<size_t> rest;
  rest.swap(pending_);
  for (size_t index : rest) {
    pending_runs_of_step_[entries_[index].step].erase(index);
    report_rest(index);
  }
}

void StepScheduler::report_rest(size_t index) {
  EntryRun& e = entries_[index];
  std::string label = step_label(file_, e.step);
  if (e.outcome == Outcome::REPLIED) {
    reporter_.line(event_line(label, "completed"));
  } else if (e.reported < e.chunks.size() && e.chunks[e.reported].kind != Chunk::EVENT) {
    reporter_.line(event_line(label, "resumed"));  // replies came before it ended
  }
  write_chunks(e, e.chunks.size());
  e.done_reported = true;
  e.chunks = {};
}

void StepScheduler::write_chunks(EntryRun& e, size_t end) {
  for (; e.reported < end; ++e.reported) {
    const Chunk& chunk = e.chunks[e.reported];
    if (chunk.kind == Chunk::REPLY) {
      reporter_.reply(chunk.text, true, chunk.filled);
    } else {
      reporter_.line(chunk.text);
    }
  }
}

// Gives up every step still waiting (closing its session's connection), reports every pending
// entry, then the entries from first_unsent on as not run.
void StepScheduler::give_up(size_t first_unsent) {
  std::string given_up, not_run;
  for (size_t index : pending_) {
    if (complete(entries_[index])) continue;
    end_session(index, Outcome::GIVEN_UP, "");
    given_up += (given_up.empty() ? "" : ", ") + file_.steps[entries_[index].step].name;
  }
  for (size_t i = first_unsent; i < entries_.size(); ++i) {
    not_run += (not_run.empty() ? "" : ", ") + file_.steps[entries_[i].step].name;
  }
  std::string text = "gave up waiting for " + given_up + " after " +
                     std::to_string(limit_us_ / 1000) + " ms without a reply";
  if (!not_run.empty()) text += "; not run: " + not_run;
  reporter_.diagnose(permutation_, text);
  report_completions(true);
  report_not_run(first_unsent);
}

// When the session of entry next still has a statement in flight, the first later entry whose
// session has none moves to next, the entries between keeping their order. That entry is its
// session's next: an earlier one of the same session would have been found first.
void StepScheduler::bring_forward(size_t next) {
  if (!links_[entries_[next].session].active) return;
  for (size_t j = next + 1; j < entries_.size(); ++j) {
    if (links_[entries_[j].session].active) continue;
    std::rotate(entries_.begin() + static_cast<std::ptrdiff_t>(next),
                entries_.begin() + static_cast<std::ptrdiff_t>(j),
                entries_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    return;
  }
}

// Reports the entries from first_unsent on as not run; the run is incomplete.
void StepScheduler::report_not_run(size_t first_unsent) {
  for (size_t i = first_unsent; i < entries_.size(); ++i) {
    EntryRun& e = entries_[i];
    e.outcome = Outcome::NOT_RUN;
    e.done_reported = true;
    reporter_.line(event_line(step_label(file_, e.step), "not run"));
  }
  reporter_.mark_incomplete();
}

bool StepScheduler::other_in_flight(const SessionLink& link) const {
  return std::any_of(links_.begin(), links_.end(),
                     [&link](const SessionLink& other) { return &other != &link && other.active; });
}

// The next entry's session still waits, the probe says for a lock, and no other session has a
// statement in flight that could free it: the permutation cannot run as written. The waiting step
// is ended (its connection closed), the rest reported as not run.
void StepScheduler::not_runnable(size_t next) {
  const size_t waiting = *links_[entries_[next].session].active;
  const size_t step = entries_[waiting].step;
  reporter_.diagnose(permutation_, "not runnable: step " + file_.steps[step].name +
                                       " waits on a lock while its session's next step is due");
  if (RunObserver* observer = reporter_.observer()) observer->permutation_not_runnable(step);
  end_session(waiting, Outcome::NOT_RUNNABLE, "");
  report_completions(true);
  report_not_run(next);
}

// Ends the run at a stop request: every step still in flight is marked interrupted, and every
// pending entry is reported with what it received, in the order they were sent. The entries not
// yet sent are left out.
void StepScheduler::interrupt() {
  for (size_t index : pending_) {
    EntryRun& e = entries_[index];
    if (complete(e)) continue;
    add_chunk(index, Chunk::EVENT, event_line(step_label(file_, e.step), "interrupted"));
    e.outcome = Outcome::GIVEN_UP;
    links_[e.session].active.reset();
  }
  report_completions(true);
  reporter_.mark_incomplete();
}

}  // namespace conctest
