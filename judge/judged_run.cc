#include "judge/judged_run.h"

#include <memory>

#include "conctest/run_observer.h"
#include "judge/server_replay.h"
#include "judge/verdict_text.h"

namespace judge {

namespace {

// Records each permutation's streams while it runs, leases its server, and judges it once it has
// ended.
class JudgingObserver : public conctest::RunObserver {
 public:
  JudgingObserver(const conctest::CaseFile& file, const JudgedRunOptions& options,
                  std::vector<PermutationJudgement>& judgements)
      : file_(file), options_(options), judgements_(judgements) {}

  common::Status permutation_starts(size_t, conctest::ServerAddress& address) override {
    streams_.assign(file_.sessions.size(), {});
    waited_ = false;
    not_runnable_.clear();
    common::Status leased = options_.servers->lease(run_server_);
    if (!leased.ok()) return leased;
    address = run_server_->address();
    return common::Status();
  }

  void statement_sent(size_t session, std::optional<size_t> step, const std::string& label,
                      const std::string& sql) override {
    streams_[session].push_back({label, step, sql, false, ""});
  }

  void reply_received(size_t session, const std::string& reply) override {
    SentStatement& last = streams_[session].back();
    last.answered = true;
    last.reply = reply;
  }

  void step_waited(size_t) override { waited_ = true; }

  void permutation_not_runnable(size_t step) override { not_runnable_ = file_.steps[step].name; }

  std::vector<std::string> permutation_ended(size_t permutation) override {
    run_server_.reset();  // the run's own server is not the replays'
    PermutationJudgement judgement = judge(permutation);
    std::vector<std::string> lines = judgement.lines;
    judgements_.push_back(std::move(judgement));
    return lines;
  }

  // The first replay that could not be set up, as a one-line error; "" when none.
  const std::string& failure() const { return failure_; }

 private:
  PermutationJudgement judge(size_t permutation);
  int run_status_of(size_t permutation) const;

  const conctest::CaseFile& file_;
  const JudgedRunOptions& options_;
  std::vector<PermutationJudgement>& judgements_;
  std::vector<SessionStream> streams_;
  bool waited_ = false;
  std::string not_runnable_;
  std::unique_ptr<LeasedServer> run_server_;
  std::string failure_;
};

// RUN_INCOMPLETE when some statement of the permutation's sessions went unanswered or was never
// sent (its step skipped or not run), else RUN_COMPLETE.
int JudgingObserver::run_status_of(size_t permutation) const {
  size_t expected = 0, sent = 0;
  for (const conctest::CaseSession& session : file_.sessions) {
    expected += session.setup_sqls.size() + session.teardown_sqls.size();
  }
  for (const conctest::PermutationEntry& entry : file_.permutations[permutation].entries) {
    expected += file_.steps[entry.step].sqls.size();
  }
  for (const SessionStream& stream : streams_) {
    for (const SentStatement& statement : stream) {
      if (!statement.answered) return conctest::RUN_INCOMPLETE;
      ++sent;
    }
  }
  return sent < expected ? conctest::RUN_INCOMPLETE : conctest::RUN_COMPLETE;
}

PermutationJudgement JudgingObserver::judge(size_t permutation) {
  PermutationJudgement judgement;
  judgement.permutation = permutation;
  judgement.any_step_waited = waited_;
  judgement.not_runnable_step = not_runnable_;
  judgement.run_status = run_status_of(permutation);
  judgement.transactions = cut_transactions(streams_, options_.judge.error_prefixes);
  judgement.counts = count_transactions(judgement.transactions);
  std::vector<NamedTransaction> names = committed_transaction_names(file_, judgement.transactions);
  auto name_of = [&names](size_t transaction) {
    for (const NamedTransaction& named : names) {
      if (named.transaction == transaction) return named;
    }
    return NamedTransaction{};
  };

  SearchOptions search;
  search.ordered = options_.judge.ordered;
  search.replay_limit = options_.judge.replay_limit;
  search.error_prefixes = options_.judge.error_prefixes;
  search.stop = options_.stop;
  SearchOutcome outcome;
  {
    ServerReplay replay(file_, *options_.servers, conctest::give_up_limit_ms(options_.wait_ms),
                        options_.stop);
    outcome = search_serial_order(judgement.transactions, streams_, replay, search);
  }
  // A signal also ends a replay's connection or reply wait: that is no failure of the replay.
  if (outcome.result == SearchResult::TARGET_FAILED && conctest::stop_requested(options_.stop)) {
    outcome.result = SearchResult::INTERRUPTED;
  }
  judgement.replayed = outcome.replayed;
  for (size_t t : outcome.order) judgement.order.push_back(name_of(t));
  if (outcome.difference) {
    const ReplyDifference& d = *outcome.difference;
    const CutTransaction& t = judgement.transactions[d.transaction];
    const SentStatement& statement = streams_[t.session][d.statement];
    JudgedDifference difference;
    difference.transaction = name_of(d.transaction).name;
    difference.label = statement.label;
    if (statement.step) difference.step = file_.steps[*statement.step].name;
    difference.statement = statement.sql;
    difference.seen = d.seen;
    difference.answered = d.answered;
    difference.in_order = d.replayed;
    judgement.difference = difference;
  }
  switch (outcome.result) {
    case SearchResult::FOUND:
      judgement.verdict = Verdict::SERIALIZABLE;
      judgement.difference.reset();
      break;
    case SearchResult::NONE:
      judgement.verdict = Verdict::NOT_SERIALIZABLE;
      break;
    case SearchResult::LIMIT_REACHED:
      judgement.verdict = Verdict::UNDECIDED;
      judgement.undecided_reason =
          "no serial order found within " + std::to_string(options_.judge.replay_limit) +
          " replayed " + (options_.judge.replay_limit == 1 ? "transaction" : "transactions");
      break;
    case SearchResult::INTERRUPTED:
      judgement.verdict = Verdict::UNDECIDED;
      judgement.undecided_reason = "interrupted";
      break;
    case SearchResult::TARGET_FAILED: {
      std::string why = outcome.error;
      if (why.starts_with("conctest: ")) why.erase(0, 10);  // the line gets its own prefix
      judgement.verdict = Verdict::UNDECIDED;
      judgement.undecided_reason = "cannot replay: " + why;
      if (failure_.empty()) {
        failure_ = "conctest: permutation " + std::to_string(permutation + 1) +
                   ": judge: cannot replay: " + why;
      }
      break;
    }
  }
  judgement.lines = verdict_lines(judgement, names);
  judgement.streams = streams_;
  return judgement;
}

}  // namespace

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::SERIALIZABLE:
      return "serializable";
    case Verdict::NOT_SERIALIZABLE:
      return "NOT serializable";
    case Verdict::UNDECIDED:
      break;
  }
  return "undecided";
}

common::Status judge_refusal(const conctest::CaseFile& file, const ServerSource& servers) {
  if (servers.fresh() || !file.teardown_sqls.empty()) return common::Status();
  return common::Status::failure(
      "the judge replays every serial order from the case's setup on the one server given, so "
      "the case needs a teardown block that undoes its setup (or use --server 'COMMAND' for a "
      "fresh server per replay)");
}

conctest::RunResult run_and_judge_case(const conctest::CaseFile& file,
                                       const JudgedRunOptions& options, conctest::RunOutput& output,
                                       std::vector<PermutationJudgement>& judgements) {
  common::Status refusal = judge_refusal(file, *options.servers);
  if (!refusal.ok()) {
    return {conctest::RUN_FAILED, common::Status::failure("conctest: " + refusal.message())};
  }
  JudgingObserver observer(file, options, judgements);
  conctest::CaseRunOptions run;
  run.wait_ms = options.wait_ms;
  run.probe = options.probe;
  run.reorder_around_waits = options.reorder_around_waits;
  run.stop = options.stop;
  run.diagnostics = options.diagnostics;
  run.observer = &observer;
  conctest::RunResult result =
      conctest::run_case(file, run, conctest::RunReportForm::TRANSCRIPT, output);
  if (result.outcome == conctest::RUN_FAILED) return result;
  if (conctest::stop_requested(options.stop)) return {conctest::RUN_INCOMPLETE, {}};
  if (!observer.failure().empty()) {
    return {conctest::RUN_FAILED, common::Status::failure(observer.failure())};
  }
  if (result.outcome == conctest::RUN_INCOMPLETE) return result;
  for (const PermutationJudgement& judgement : judgements) {
    if (judgement.verdict == Verdict::NOT_SERIALIZABLE) return {RUN_NOT_SERIALIZABLE, {}};
  }
  return {conctest::RUN_COMPLETE, {}};
}

conctest::RunResult run_and_judge_case(const conctest::CaseFile& file,
                                       const JudgedRunOptions& options, std::string& transcript,
                                       std::vector<PermutationJudgement>& judgements) {
  conctest::StringOutput output(transcript);
  return run_and_judge_case(file, options, output, judgements);
}

}  // namespace judge
