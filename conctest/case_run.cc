#include "conctest/case_run.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "conctest/monotonic_clock.h"
#include "conctest/run_reporter.h"
#include "conctest/step_scheduler.h"
#include "conctest/transcript_format.h"

namespace {

// One run of a case file: its permutations one after another, each with its own connections.
class CaseRunner {
 public:
  CaseRunner(const CaseFile& file, const CaseRunOptions& options, RunReporter& reporter)
      : file_(file),
        options_(options),
        reporter_(reporter),
        limit_ms_(options.wait_ms < 0 ? -1 : give_up_limit_ms(options.wait_ms)) {}

  // False when the run could not go on; error says why.
  bool run_permutation(size_t permutation, std::string& error);
  // The run ended early but in order: a connection given up, or a stop request.
  bool ended_early() const { return ended_early_; }

 private:
  bool open_link(size_t permutation, int64_t receive_timeout_ms, int& fd, std::string& error);
  bool run_block(SessionLink& link, size_t permutation, const std::string& label,
                 const std::vector<std::string>& sqls);
  bool stopped() const { return stop_requested(options_.stop); }
  void report_end(size_t permutation, const std::string& label, const std::string& why);
  bool learn_session_ids(const std::vector<SessionLink>& links, std::vector<std::string>& ids,
                         std::string& error) const;

  const CaseFile& file_;
  const CaseRunOptions& options_;
  RunReporter& reporter_;
  int64_t limit_ms_;  // how long a setup or teardown statement's reply is awaited; < 0: for ever
  bool ended_early_ = false;
};

// Opens a connection of the run. A server that accepts none within the give-up limit, or a stop
// request, ends the run in order (reported, incomplete); any other failure ends it with error.
bool CaseRunner::open_link(size_t permutation, int64_t receive_timeout_ms, int& fd,
                           std::string& error) {
  switch (
      open_server_link(options_.server, receive_timeout_ms, limit_ms_, options_.stop, fd, error)) {
    case LinkOpen::OPEN:
      return true;
    case LinkOpen::FAILED:
      return false;
    case LinkOpen::TIMED_OUT: {
      std::string why =
          "the server accepted no connection within " + std::to_string(limit_ms_) + " ms";
      reporter_.line("... connection given up: " + why + "\n");
      reporter_.diagnose(permutation, "connection given up: " + why);
      break;
    }
    case LinkOpen::INTERRUPTED:
      break;
  }
  reporter_.mark_incomplete();
  ended_early_ = true;
  error.clear();
  return false;
}

bool CaseRunner::run_permutation(size_t permutation, std::string& error) {
  if (permutation > 0) reporter_.line("\n");  // a blank line between permutations
  reporter_.line(permutation_line(file_, permutation));
  if (reporter_.failed()) return true;

  // The setup over a connection of its own, opened even when there is nothing to send.
  SessionLink setup;
  if (!open_link(permutation, 0, setup.fd, error)) return false;
  run_block(setup, permutation, "setup", file_.setup_sqls);
  if (setup.fd >= 0) close(setup.fd);
  if (stopped()) return false;

  std::vector<SessionLink> links(file_.sessions.size());
  auto close_links = [&links] {
    for (SessionLink& link : links) {
      if (link.fd >= 0) close(link.fd);
      link.fd = -1;
    }
  };
  for (SessionLink& link : links) {
    if (!open_link(permutation, options_.wait_ms, link.fd, error)) {
      close_links();
      return false;
    }
  }
  std::vector<std::string> ids;
  int monitor_fd = -1;
  if (!options_.probe.blocked.empty() && !stopped()) {
    if (!learn_session_ids(links, ids, error) || !open_link(permutation, 0, monitor_fd, error)) {
      close_links();
      return false;
    }
  }
  BlockedProbe probe(options_.probe.blocked, ids, monitor_fd, limit_ms_);

  for (size_t s = 0; s < links.size() && !reporter_.failed() && !stopped(); ++s) {
    links[s].after = session_label(file_, s, "setup");
    if (!run_block(links[s], permutation, links[s].after, file_.sessions[s].setup_sqls)) {
      links[s].ended = true;
    }
  }

  if (!reporter_.failed() && !stopped()) {
    StepScheduler(file_, permutation, links, options_.wait_ms, reporter_,
                  monitor_fd >= 0 ? &probe : nullptr, options_.stop)
        .run();
  }
  if (monitor_fd >= 0) close(monitor_fd);

  for (size_t s = 0; s < links.size() && !reporter_.failed() && !stopped(); ++s) {
    const std::vector<std::string>& sqls = file_.sessions[s].teardown_sqls;
    std::string label = session_label(file_, s, "teardown");
    if (links[s].ended && !sqls.empty()) {
      reporter_.line(event_line(label, "skipped"));
    } else if (!links[s].ended) {
      run_block(links[s], permutation, label, sqls);
    }
  }
  close_links();
  if (stopped()) {
    reporter_.mark_incomplete();
    ended_early_ = true;
    return false;
  }

  if (!file_.teardown_sqls.empty() && !reporter_.failed()) {
    SessionLink teardown;
    if (!open_link(permutation, 0, teardown.fd, error)) return false;
    run_block(teardown, permutation, "teardown", file_.teardown_sqls);
    if (teardown.fd >= 0) close(teardown.fd);
    if (stopped()) return false;
  }
  return true;
}

// Sends the probe's session id statement on every session's connection and keeps the last line
// of each reply as that session's id. False, with the reason in error, when a reply does not come
// or is not an id that can stand in a statement.
bool CaseRunner::learn_session_ids(const std::vector<SessionLink>& links,
                                   std::vector<std::string>& ids, std::string& error) const {
  for (size_t s = 0; s < links.size(); ++s) {
    std::string why;
    ReceivedReply reply;
    if (send_statement(links[s].fd, options_.probe.session_id, limit_ms_, why) != Sent::ALL) {
      reply.kind = ReceivedReply::FAILED;
      reply.error = why;
    } else {
      reply = await_reply(links[s].fd, limit_ms_, options_.stop);
    }
    std::string id = last_reply_line(reply.text);
    if (reply.kind == ReceivedReply::REPLY && usable_session_id(id)) {
      ids.push_back(id);
      continue;
    }
    error = "conctest: session " + file_.sessions[s].name + ": cannot learn its id: ";
    if (reply.kind == ReceivedReply::REPLY) {
      error += "the reply's last line '" + id.substr(0, 80) +
               "' is not 1 to 64 letters, digits, '_', '.', ':' or '-'";
    } else if (reply.kind == ReceivedReply::NOTHING_YET) {
      error += "no reply within " + std::to_string(limit_ms_) + " ms";
    } else if (reply.kind == ReceivedReply::CLOSED) {
      error += "connection closed by the server";
    } else {
      error += reply.error;
    }
    return false;
  }
  return true;
}

// Sends sqls on the link's connection one by one, each after the reply to the one before, and
// reports each statement and its reply; bytes found before a statement is sent are reported as
// unexpected. Stops at the first statement that is not answered (closing the connection and
// setting its fd to -1) and returns false then; a stop request ends it after the statement in
// flight is marked interrupted.
bool CaseRunner::run_block(SessionLink& link, size_t permutation, const std::string& label,
                           const std::vector<std::string>& sqls) {
  int& fd = link.fd;
  for (const std::string& sql : sqls) {
    if (reporter_.failed() || stopped()) return true;
    if (!link.quiet_end) {
      std::string bytes = take_unexpected_bytes(fd, link.quiet_end);
      if (!bytes.empty()) StepScheduler::report_unexpected(reporter_, permutation, link, bytes);
    }
    reporter_.line(statement_line(label, sql));
    link.after = label;
    std::string why;
    ReceivedReply reply;
    Sent sent = send_statement(fd, sql, limit_ms_, why);
    if (sent != Sent::ALL) {
      reply.kind = ReceivedReply::FAILED;
      reply.error = why;
    } else {
      reply = await_reply(fd, limit_ms_, options_.stop);
    }
    if (reply.kind == ReceivedReply::REPLY) {
      reporter_.reply(reply.text, false, reply.filled);
      continue;
    }
    if (stopped()) {
      reporter_.line(event_line(label, "interrupted"));
      return true;
    }
    if (sent == Sent::STOPPED_READING) {
      reporter_.line(event_line(label, "given up: the server stopped reading"));
      reporter_.diagnose(permutation, label + " given up: " + why);
    } else if (reply.kind == ReceivedReply::NOTHING_YET) {
      reporter_.line(event_line(label, "given up"));
      reporter_.diagnose(permutation, label + " given up after " + std::to_string(limit_ms_) +
                                          " ms without a reply");
    } else {
      report_end(
          permutation, label,
          reply.kind == ReceivedReply::CLOSED ? "connection closed by the server" : reply.error);
    }
    reporter_.mark_incomplete();
    close(fd);
    fd = -1;
    return false;
  }
  return true;
}

void CaseRunner::report_end(size_t permutation, const std::string& label, const std::string& why) {
  reporter_.line(event_line(label, "ended by the server"));
  reporter_.diagnose(permutation, label + " ended by the server: " + why);
}

}  // namespace

int64_t give_up_limit_ms(int64_t wait_ms) { return std::max<int64_t>(20 * wait_ms, 2000); }

int run_case(const CaseFile& file, const CaseRunOptions& options, RunReportForm form,
             RunOutput& output, std::string& error) {
  if (options.probe.blocked.empty() != options.probe.session_id.empty()) {
    error = "conctest: a blocked probe needs both its statements: the session id and the probe";
    return RUN_FAILED;
  }
  RunReporter reporter(output, form, options.diagnostics);
  CaseRunner runner(file, options, reporter);
  for (size_t p = 0; p < file.permutations.size(); ++p) {
    if (!runner.run_permutation(p, error)) {
      if (reporter.failed()) break;
      return runner.ended_early() ? RUN_INCOMPLETE : RUN_FAILED;
    }
    if (reporter.failed()) break;
  }
  if (reporter.failed()) {
    error = output.failure();
    return RUN_FAILED;
  }
  return reporter.incomplete() ? RUN_INCOMPLETE : RUN_COMPLETE;
}

int run_case_transcript(const CaseFile& file, const CaseRunOptions& options,
                        std::string& transcript, std::string& error) {
  StringOutput output(transcript);
  return run_case(file, options, RunReportForm::TRANSCRIPT, output, error);
}
