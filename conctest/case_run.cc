#include "conctest/case_run.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "client/poll_transport.h"
#include "client/session_transport.h"
#include "common/status.h"
#include "conctest/run_observer.h"
#include "conctest/run_reporter.h"
#include "conctest/step_scheduler.h"
#include "conctest/transcript_format.h"

namespace conctest {

using common::Status;
using dbclient::ServerAddress;
using dbclient::SessionTransport;

namespace {

// One run of a case file: its permutations one after another, each with its own connections.
class CaseRunner {
 public:
  CaseRunner(const CaseFile& file, const CaseRunOptions& options, SessionTransport& transport,
             RunReporter& reporter)
      : file_(file),
        options_(options),
        transport_(transport),
        reporter_(reporter),
        limit_ms_(give_up_limit_ms(options.wait_ms)) {}

  // Runs the permutation against address. A failure means the run cannot go on; ended_early()
  // after success means it stopped in order.
  Status run_permutation(size_t permutation, const ServerAddress& address);
  // The run ended early but in order: a connection given up, or a stop request.
  bool ended_early() const { return ended_early_; }

 private:
  // Opens a connection into fd. False when the run stops there: with a failure in status, or in
  // order (ended_early()) with status ok.
  bool open_link(size_t permutation, int64_t receive_timeout_ms, int& fd, Status& status);
  void close_link(SessionLink& link);
  // Which of the blocks on a connection of their own a block is: the setup's replies are told to
  // the observer.
  enum class BlockKind { OTHER, SETUP };
  // Sends the final statements on link's connection, each after the reply to the one before, and
  // tells the observer each reply; reports nothing (they are the judge's own reads). Stops at the
  // first statement without a reply.
  void read_final(SessionLink& link);
  // session: the session whose connection the link is (its setup or teardown), told to the
  // observer; none for the setup, final and teardown blocks' own connections.
  bool run_block(SessionLink& link, size_t permutation, const std::string& label,
                 const std::vector<std::string>& sqls, std::optional<size_t> session = {},
                 BlockKind kind = BlockKind::OTHER);
  bool stopped() const { return dbclient::stop_requested(options_.stop); }
  // Ends the run in order at a stop request: incomplete.
  Status stop_in_order() {
    reporter_.mark_incomplete();
    ended_early_ = true;
    return {};
  }
  void report_end(size_t permutation, const std::string& label, const std::string& why);
  Status learn_session_ids(const std::vector<SessionLink>& links,
                           std::vector<std::string>& ids) const;

  const CaseFile& file_;
  const CaseRunOptions& options_;
  SessionTransport& transport_;
  RunReporter& reporter_;
  int64_t limit_ms_;  // how long a setup or teardown statement's reply is awaited; < 0: for ever
  bool ended_early_ = false;
  const ServerAddress* address_ = nullptr;  // the permutation's server, while it runs
};

// A server that accepts no connection within the give-up limit, or a stop request, ends the run
// in order (reported, incomplete); any other failure ends it with its reason.
bool CaseRunner::open_link(size_t permutation, int64_t receive_timeout_ms, int& fd,
                           Status& status) {
  dbclient::ConnectOptions connect;
  connect.timeout_ms = limit_ms_;
  connect.stop = options_.stop;
  connect.receive_timeout_ms = receive_timeout_ms;
  common::Result<int> opened = transport_.open(*address_, connect);
  if (opened.ok()) {
    fd = *opened;
    return true;
  }
  if (opened.status().is_timed_out()) {
    std::string why =
        "the server accepted no connection within " + std::to_string(limit_ms_) + " ms";
    reporter_.line("... connection given up: " + why + "\n");
    reporter_.diagnose(permutation, "connection given up: " + why);
  } else if (!opened.status().is_interrupted()) {
    status = Status::failure("conctest: " + opened.status().message());
    return false;
  }
  reporter_.mark_incomplete();
  ended_early_ = true;
  return false;
}

void CaseRunner::close_link(SessionLink& link) {
  if (link.fd >= 0) transport_.close(link.fd);
  link.fd = -1;
}

Status CaseRunner::run_permutation(size_t permutation, const ServerAddress& address) {
  address_ = &address;
  Status status;
  if (permutation > 0) reporter_.line("\n");  // a blank line between permutations
  reporter_.line(permutation_line(file_, permutation));
  if (reporter_.failed()) return status;

  // The setup over a connection of its own, opened even when there is nothing to send.
  SessionLink setup;
  if (!open_link(permutation, 0, setup.fd, status)) return status;
  run_block(setup, permutation, "setup", file_.setup_sqls, {}, BlockKind::SETUP);
  close_link(setup);
  if (stopped()) return stop_in_order();

  std::vector<SessionLink> links(file_.sessions.size());
  auto close_links = [&] {
    for (SessionLink& link : links) close_link(link);
  };
  for (SessionLink& link : links) {
    if (!open_link(permutation, options_.wait_ms, link.fd, status)) {
      close_links();
      return status;
    }
  }
  std::vector<std::string> ids;
  SessionLink monitor;
  if (!options_.probe.blocked.empty() && !stopped()) {
    status = learn_session_ids(links, ids);
    if (!status.ok() || !open_link(permutation, 0, monitor.fd, status)) {
      close_links();
      return status;
    }
  }
  BlockedProbe probe(options_.probe.blocked, ids, transport_, monitor.fd, limit_ms_);

  for (size_t s = 0; s < links.size() && !reporter_.failed() && !stopped(); ++s) {
    links[s].after = session_label(file_, s, "setup");
    if (!run_block(links[s], permutation, links[s].after, file_.sessions[s].setup_sqls, s)) {
      links[s].ended = true;
    }
  }

  if (!reporter_.failed() && !stopped()) {
    StepScheduler(file_, permutation, links, options_.wait_ms, transport_, reporter_,
                  monitor.fd >= 0 ? &probe : nullptr, options_.stop, options_.lost_reply,
                  options_.reorder_around_waits)
        .run();
  }
  close_link(monitor);

  for (size_t s = 0; s < links.size() && !reporter_.failed() && !stopped(); ++s) {
    const std::vector<std::string>& sqls = file_.sessions[s].teardown_sqls;
    std::string label = session_label(file_, s, "teardown");
    if (links[s].ended && !sqls.empty()) {
      reporter_.line(event_line(label, "skipped"));
    } else if (!links[s].ended) {
      run_block(links[s], permutation, label, sqls, s);
    }
  }
  close_links();
  if (stopped()) return stop_in_order();

  if (!options_.final_sqls.empty() && !reporter_.failed()) {
    SessionLink final_link;
    if (!open_link(permutation, 0, final_link.fd, status)) return status;
    read_final(final_link);
    close_link(final_link);
    if (stopped()) return stop_in_order();
  }

  if (!file_.teardown_sqls.empty() && !reporter_.failed()) {
    SessionLink teardown;
    if (!open_link(permutation, 0, teardown.fd, status)) return status;
    run_block(teardown, permutation, "teardown", file_.teardown_sqls);
    close_link(teardown);
    if (stopped()) return stop_in_order();
  }
  return status;
}

// Sends the probe's session id statement on every session's connection and keeps the last line
// of each reply as that session's id. Fails when a reply does not come or is not an id that can
// stand in a statement.
Status CaseRunner::learn_session_ids(const std::vector<SessionLink>& links,
                                     std::vector<std::string>& ids) const {
  for (size_t s = 0; s < links.size(); ++s) {
    dbclient::Exchange answer = dbclient::exchange(
        transport_, links[s].fd, options_.probe.session_id, limit_ms_, options_.stop);
    std::string id = last_reply_line(answer.reply.text);
    if (answer.status.ok() && usable_session_id(id)) {
      ids.push_back(id);
      continue;
    }
    std::string error = "conctest: session " + file_.sessions[s].name + ": cannot learn its id: ";
    if (answer.status.ok()) {
      error += "the reply's last line '" + id.substr(0, 80) +
               "' is not 1 to 64 letters, digits, '_', '.', ':' or '-'";
    } else {
      error += answer.status.message();
    }
    return Status::failure(error);
  }
  return {};
}

// Sends sqls on the link's connection one by one, each after the reply to the one before, and
// reports each statement and its reply; bytes found before a statement is sent are reported as
// unexpected. Stops at the first statement that is not answered (closing the connection and
// setting its fd to -1) and returns false then, except on a session's connection with
// LostReply::READS_EMPTY, where the block goes on; a stop request ends it after the statement in
// flight is marked interrupted.
bool CaseRunner::run_block(SessionLink& link, size_t permutation, const std::string& label,
                           const std::vector<std::string>& sqls, std::optional<size_t> session,
                           BlockKind kind) {
  RunObserver* observer = session || kind != BlockKind::OTHER ? reporter_.observer() : nullptr;
  // Tells the observer of the case's setup statements how they were answered.
  auto tell_block = [&](const std::string& sql, bool answered, const std::string& reply) {
    if (observer != nullptr && !session) observer->setup_replied(sql, answered, reply);
  };
  for (const std::string& sql : sqls) {
    if (reporter_.failed() || stopped()) return true;
    if (!link.quiet_end) {
      std::string bytes = transport_.take_unexpected(link.fd, link.quiet_end);
      if (!bytes.empty()) StepScheduler::report_unexpected(reporter_, permutation, link, bytes);
    }
    reporter_.line(statement_line(label, sql));
    link.after = label;
    if (observer != nullptr && session) observer->statement_sent(*session, {}, label, sql);
    dbclient::Exchange answer =
        dbclient::exchange(transport_, link.fd, sql, limit_ms_, options_.stop);
    const dbclient::Reply& reply = answer.reply;
    tell_block(sql, answer.status.ok(), reply.text);
    if (answer.status.ok()) {
      if (observer != nullptr && session) observer->reply_received(*session, reply.text);
      reporter_.reply(reply.text, false, reply.filled);
      continue;
    }
    if (stopped()) {
      reporter_.line(event_line(label, "interrupted"));
      return true;
    }
    // Sent, and then the connection closed or failed: the reply is lost, not late.
    bool lost = answer.sent && reply.outcome != dbclient::ReceiveOutcome::NOTHING_YET;
    if (session && lost && options_.lost_reply == LostReply::READS_EMPTY) continue;
    if (!answer.sent && answer.status.is_timed_out()) {  // no room for the statement
      reporter_.line(event_line(label, "given up: the server stopped reading"));
      reporter_.diagnose(permutation, label + " given up: " + answer.status.message());
    } else if (answer.sent && !lost) {
      reporter_.line(event_line(label, "given up"));
      reporter_.diagnose(permutation, label + " given up after " + std::to_string(limit_ms_) +
                                          " ms without a reply");
    } else {
      report_end(permutation, label, answer.status.message());
    }
    reporter_.mark_incomplete();
    close_link(link);
    return false;
  }
  return true;
}

void CaseRunner::read_final(SessionLink& link) {
  RunObserver* observer = reporter_.observer();
  for (const std::string& sql : options_.final_sqls) {
    if (stopped()) return;
    dbclient::Exchange answer =
        dbclient::exchange(transport_, link.fd, sql, limit_ms_, options_.stop);
    const bool answered = answer.status.ok();
    if (observer != nullptr) {
      observer->final_replied(sql, answered, answered ? answer.reply.text : "");
    }
    if (!answered) return;
  }
}

void CaseRunner::report_end(size_t permutation, const std::string& label, const std::string& why) {
  reporter_.line(event_line(label, "ended by the server"));
  reporter_.diagnose(permutation, label + " ended by the server: " + why);
}

}  // namespace

namespace {

RunResult failed(Status status) { return {RUN_FAILED, std::move(status)}; }

}  // namespace

RunResult run_case(const CaseFile& file, const CaseRunOptions& options, RunReportForm form,
                   RunOutput& output) {
  if (options.probe.blocked.empty() != options.probe.session_id.empty()) {
    return failed(Status::failure(
        "conctest: a blocked probe needs both its statements: the session id and the probe"));
  }
  dbclient::SessionTransport& transport =
      options.transport != nullptr ? *options.transport : dbclient::PollTransport::instance();
  RunReporter reporter(output, form, options.diagnostics, options.observer);
  CaseRunner runner(file, options, transport, reporter);
  for (size_t p = 0; p < file.permutations.size(); ++p) {
    ServerAddress address = options.server;
    if (options.observer != nullptr) {
      if (Status started = options.observer->permutation_starts(p, address); !started.ok()) {
        return failed(std::move(started));
      }
    }
    Status status = runner.run_permutation(p, address);
    if (reporter.failed()) break;
    if (!status.ok()) return failed(std::move(status));
    if (runner.ended_early()) return {RUN_INCOMPLETE, Status()};
    if (options.observer == nullptr) continue;
    for (const std::string& line : options.observer->permutation_ended(p)) {
      reporter.line(line + "\n");
      reporter.diagnose(p, line);
    }
    if (reporter.failed()) break;
  }
  if (reporter.failed()) return failed(reporter.failure());
  return {reporter.incomplete() ? RUN_INCOMPLETE : RUN_COMPLETE, Status()};
}

RunResult run_case_transcript(const CaseFile& file, const CaseRunOptions& options,
                              std::string& transcript) {
  StringOutput output(transcript);
  return run_case(file, options, RunReportForm::TRANSCRIPT, output);
}

}  // namespace conctest
