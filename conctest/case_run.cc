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

 private:
  bool run_block(int& fd, size_t permutation, const std::string& label,
                 const std::vector<std::string>& sqls);
  void report_end(size_t permutation, const std::string& label, const std::string& why);
  bool learn_session_ids(const std::vector<SessionLink>& links, std::vector<std::string>& ids,
                         std::string& error) const;

  const CaseFile& file_;
  const CaseRunOptions& options_;
  RunReporter& reporter_;
  int64_t limit_ms_;  // how long a setup or teardown statement's reply is awaited; < 0: for ever
};

bool CaseRunner::run_permutation(size_t permutation, std::string& error) {
  if (permutation > 0) reporter_.line("\n");  // a blank line between permutations
  reporter_.line(permutation_line(file_, permutation));
  if (reporter_.failed()) return true;

  // The setup over a connection of its own, opened even when there is nothing to send.
  int setup_fd = open_server_link(options_.server, 0, error);
  if (setup_fd < 0) return false;
  run_block(setup_fd, permutation, "setup", file_.setup_sqls);
  if (setup_fd >= 0) close(setup_fd);

  std::vector<SessionLink> links(file_.sessions.size());
  auto close_links = [&links] {
    for (SessionLink& link : links) {
      if (link.fd >= 0) close(link.fd);
      link.fd = -1;
    }
  };
  for (SessionLink& link : links) {
    link.fd = open_server_link(options_.server, options_.wait_ms, error);
    if (link.fd < 0) {
      close_links();
      return false;
    }
  }
  std::vector<std::string> ids;
  int monitor_fd = -1;
  if (!options_.probe.blocked.empty()) {
    if (!learn_session_ids(links, ids, error) ||
        (monitor_fd = open_server_link(options_.server, 0, error)) < 0) {
      close_links();
      return false;
    }
  }
  BlockedProbe probe(options_.probe.blocked, ids, monitor_fd, limit_ms_);

  for (size_t s = 0; s < links.size() && !reporter_.failed(); ++s) {
    if (!run_block(links[s].fd, permutation, session_label(file_, s, "setup"),
                   file_.sessions[s].setup_sqls)) {
      links[s].ended = true;
    }
  }

  if (!reporter_.failed()) {
    StepScheduler(file_, permutation, links, options_.wait_ms, reporter_,
                  monitor_fd >= 0 ? &probe : nullptr)
        .run();
  }
  if (monitor_fd >= 0) close(monitor_fd);

  for (size_t s = 0; s < links.size() && !reporter_.failed(); ++s) {
    const std::vector<std::string>& sqls = file_.sessions[s].teardown_sqls;
    std::string label = session_label(file_, s, "teardown");
    if (links[s].ended && !sqls.empty()) {
      reporter_.line(event_line(label, "skipped"));
    } else if (!links[s].ended) {
      run_block(links[s].fd, permutation, label, sqls);
    }
  }
  close_links();

  if (!file_.teardown_sqls.empty() && !reporter_.failed()) {
    int teardown_fd = open_server_link(options_.server, 0, error);
    if (teardown_fd < 0) return false;
    run_block(teardown_fd, permutation, "teardown", file_.teardown_sqls);
    if (teardown_fd >= 0) close(teardown_fd);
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
    if (!send_statement(links[s].fd, options_.probe.session_id, limit_ms_, why)) {
      reply.kind = ReceivedReply::FAILED;
      reply.error = why;
    } else {
      reply = await_reply(links[s].fd, limit_ms_);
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

// Sends sqls on fd one by one, each after the reply to the one before, and reports each statement
// and its reply. Stops at the first statement that is not answered (closing fd and setting it to
// -1) and returns false then.
bool CaseRunner::run_block(int& fd, size_t permutation, const std::string& label,
                           const std::vector<std::string>& sqls) {
  for (const std::string& sql : sqls) {
    if (reporter_.failed()) return true;
    reporter_.line(statement_line(label, sql));
    std::string why;
    ReceivedReply reply;
    if (!send_statement(fd, sql, limit_ms_, why)) {
      reply.kind = ReceivedReply::FAILED;
      reply.error = why;
    } else {
      reply = await_reply(fd, limit_ms_);
    }
    if (reply.kind == ReceivedReply::REPLY) {
      reporter_.reply(reply.text, false);
      continue;
    }
    if (reply.kind == ReceivedReply::NOTHING_YET) {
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
    if (!runner.run_permutation(p, error)) return RUN_FAILED;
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
