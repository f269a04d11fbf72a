/*
 * Runs a case with an observer attached and turns the traffic recorded for a permutation into a
 * judgement. The observer leases a server when a permutation starts, stamps statements and replies
 * from one clock, and at the end gives the server back, cuts the streams into transactions and
 * searches for a serial order by replay. A refused or commitless run skips the search; otherwise
 * the search outcome is translated into verdict, order, difference and notes, and the lines go
 * back to the runner. Last, the judgements are folded into one outcome for the case.
 */
#include "judge/judged_run.h"

#include <memory>

#include "client/poll_transport.h"
#include "conctest/run_observer.h"
#include "judge/confirmed_search.h"
#include "judge/reply_compare.h"
#include "judge/server_replay.h"
#include "judge/statement_words.h"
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

  // Clears what the previous permutation recorded, since one observer serves the whole case.
  // clock_ runs on, because its values are compared only within one permutation.
  common::Status permutation_starts(size_t, dbclient::ServerAddress& address) override {
    // One empty stream per session of the case, so that the session index passed to the later
    // calls can be used directly.
    streams_.assign(file_.sessions.size(), {});
    setup_replies_.clear();
    final_replies_.clear();
    waited_ = false;
    not_runnable_.clear();
    common::Status leased = options_.servers->lease(run_server_);
    if (!leased.ok()) return leased;
    address = run_server_->address();
    return common::Status();
  }

  void statement_sent(size_t session, std::optional<size_t> step, const std::string& label,
                      const std::string& sql) override {
    // The increment comes first, so the earliest event is 1 and a replied_at of 0 can mean that no
    // reply came, which is how take_real_time_pair reads it.
    streams_[session].push_back({.label = label, .step = step, .sql = sql, .sent_at = ++clock_});
  }

  void reply_received(size_t session, const std::string& reply) override {
    // A reply belongs to the statement sent last on its session, so statement_sent must have been
    // called for that session before; back() needs a stream that is not empty.
    SentStatement& last = streams_[session].back();
    take_reply(last, reply);
    last.replied_at = ++clock_;
  }

  void setup_replied(const std::string& sql, bool answered, const std::string& reply) override {
    setup_replies_.push_back({.label = "setup", .sql = sql, .answered = answered, .reply = reply});
  }

  void final_replied(const std::string& sql, bool answered, const std::string& reply) override {
    final_replies_.push_back({.label = "final", .sql = sql, .answered = answered, .reply = reply});
  }

  void step_waited(size_t) override { waited_ = true; }

  void permutation_not_runnable(size_t step) override { not_runnable_ = file_.steps[step].name; }

  std::vector<std::string> permutation_ended(size_t permutation) override {
    run_server_.reset();  // the run's own server is not the replays'
    PermutationJudgement judgement = judge(permutation);
    // Copied before the judgement is moved into judgements_, because the runner still needs the
    // lines.
    std::vector<std::string> lines = judgement.lines;
    judgements_.push_back(std::move(judgement));
    return lines;
  }

  // The first replay that could not be set up, as a one-line error; "" when none.
  const std::string& failure() const { return failure_; }

 private:
  PermutationJudgement judge(size_t permutation);
  int run_status_of(size_t permutation) const;
  std::string refusal_in_run(const std::vector<CutTransaction>& transactions) const;
  void take_search(const ConfirmedOutcome& confirmed, const std::vector<NamedTransaction>& names,
                   PermutationJudgement& judgement);
  void explain_not(const std::vector<NamedTransaction>& names,
                   PermutationJudgement& judgement) const;
  void take_real_time_pair(const std::vector<size_t>& order,
                           const std::vector<NamedTransaction>& names,
                           PermutationJudgement& judgement) const;

  // The case, the options and the result vector are held by reference and must outlive the
  // observer.
  const conctest::CaseFile& file_;
  const JudgedRunOptions& options_;
  std::vector<PermutationJudgement>& judgements_;
  std::vector<SessionStream> streams_;
  uint64_t clock_ = 0;           // events seen on the sessions' connections (SentStatement)
  SessionStream setup_replies_;  // the case's setup block, as answered in the run
  SessionStream final_replies_;  // the final reads, as answered in the run
  bool waited_ = false;
  std::string not_runnable_;
  std::unique_ptr<LeasedServer> run_server_;
  std::string failure_;
};

// RUN_INCOMPLETE when some statement of the permutation's sessions went unanswered or was never
// sent (its step skipped or not run), else RUN_COMPLETE.
int JudgingObserver::run_status_of(size_t permutation) const {
  // The expected number comes from the case and not from the streams, because a step that was
  // skipped leaves nothing in them. With two sessions of one setup statement each, no teardown and
  // three steps of one statement, 2 + 3 = 5 are expected; 4 sent, though all answered, give
  // RUN_INCOMPLETE.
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

// The reason of a run in which no transaction committed.
constexpr const char* NO_COMMIT = "no transaction committed";

// The first line of a reply, for a verdict's one line.
std::string first_line(const std::string& reply) { return reply.substr(0, reply.find('\n')); }

// Why the run did not test what it meant to, as the undecided verdict's reason; "" when it did.
// A setup, session setup or begin statement answered with an error, a final read refused or not
// answered, or no transaction committed.
std::string JudgingObserver::refusal_in_run(const std::vector<CutTransaction>& transactions) const {
  // The checks go through setup, sessions, final reads and commits, and the first hit is returned,
  // so a refused setup is named rather than the later errors it may have caused.
  const std::vector<std::string>& errors = options_.judge.error_prefixes;
  for (const SentStatement& statement : setup_replies_) {
    if (statement.answered && is_error_reply(statement.reply, errors)) {
      return "the setup was refused: " + first_line(statement.reply) + " (" + statement.sql + ")";
    }
  }
  for (size_t s = 0; s < streams_.size(); ++s) {
    const std::string& name = file_.sessions[s].name;
    for (const SentStatement& statement : streams_[s]) {
      if (!statement.answered || !is_error_reply(statement.reply, errors)) continue;
      if (statement_role(statement.sql) == StatementRole::BEGIN) {
        return "the begin of " + name + " was refused: " + first_line(statement.reply);
      }
      // A statement without a step whose label ends in " setup" is a session's setup. An error in
      // a step or in a teardown passes, except at a begin: it is part of the behaviour under
      // judgement.
      if (!statement.step && statement.label.ends_with(" setup")) {
        return "the setup of session " + name + " was refused: " + first_line(statement.reply) +
               " (" + statement.sql + ")";
      }
    }
  }
  for (const SentStatement& statement : final_replies_) {
    // Unlike a setup statement, a final read counts as refused when it has no answer, since the
    // replays would have nothing to compare theirs with.
    if (!statement.answered) return "the final read got no reply (" + statement.sql + ")";
    if (is_error_reply(statement.reply, errors)) {
      return "the final read was refused: " + first_line(statement.reply) + " (" + statement.sql +
             ")";
    }
  }
  if (count_transactions(transactions).committed == 0) return NO_COMMIT;
  return "";
}

// Gathers the facts of the run first and returns undecided without any replay when refusal_in_run
// gives a reason. Otherwise it searches and lets take_search translate the outcome. The
// transactions must be cut before that, because the names, the search and take_search all use
// indexes into them.
PermutationJudgement JudgingObserver::judge(size_t permutation) {
  PermutationJudgement judgement;
  judgement.permutation = permutation;
  judgement.any_step_waited = waited_;
  judgement.not_runnable_step = not_runnable_;
  judgement.run_status = run_status_of(permutation);
  judgement.transactions = cut_transactions(streams_, options_.judge.error_prefixes);
  judgement.streams = streams_;
  judgement.counts = count_transactions(judgement.transactions);
  std::vector<NamedTransaction> names = committed_transaction_names(file_, judgement.transactions);
  judgement.undecided_reason = refusal_in_run(judgement.transactions);
  if (!judgement.undecided_reason.empty()) {
    judgement.verdict = Verdict::UNDECIDED;
    judgement.incomplete = true;
    // Compared by its text, so refusal_in_run must return NO_COMMIT unaltered. A run without a
    // commit is incomplete but not refused.
    judgement.refused = judgement.undecided_reason != NO_COMMIT;
    judgement.lines = verdict_lines(judgement, names);
    return judgement;
  }

  SearchOptions search;
  search.ordered = options_.judge.ordered;
  search.replay_limit = options_.judge.replay_limit;
  search.error_prefixes = options_.judge.error_prefixes;
  search.stop = options_.run.stop;
  // refusal_in_run found nothing by now, so these reads were all answered without an error and
  // their replies can serve as the expected ones. They keep the order of final_replies_, which
  // take_search relies on when it looks a difference up by index.
  for (const SentStatement& read : final_replies_)
    search.final_reads.push_back({read.sql, read.reply});
  search.strict = options_.judge.strict;
  judgement.strict = options_.judge.strict;
  ConfirmedOutcome confirmed;
  ConfirmedOutcome plain;  // under --strict when no order keeps real time: the search without it
  {
    dbclient::SessionTransport& transport = options_.run.transport != nullptr
                                                ? *options_.run.transport
                                                : dbclient::PollTransport::instance();
    ServerReplay replay(file_, *options_.servers, transport,
                        conctest::give_up_limit_ms(options_.run.wait_ms), options_.run.stop,
                        options_.judge.error_prefixes);
    confirmed = search_and_confirm(judgement.transactions, streams_, replay, search);
    // A strict NONE does not tell whether real time alone is in the way, so the search is made
    // again without that rule. A strict search that ended at the limit or in a failure is not
    // repeated.
    if (search.strict && confirmed.outcome.result == SearchResult::NONE) {
      search.strict = false;
      plain = search_and_confirm(judgement.transactions, streams_, replay, search);
    }
  }
  // An order exists, but only against real time. The result is set back to NONE so that
  // take_search gives NOT_SERIALIZABLE, while the order shown is the one found without the rule.
  // The costs of both are added: 6 transactions replayed under strict and 4 without are reported
  // as 10.
  if (plain.outcome.result == SearchResult::FOUND) {
    take_real_time_pair(plain.outcome.order, names, judgement);
    plain.outcome.result = SearchResult::NONE;
    plain.outcome.replayed += confirmed.outcome.replayed;
    plain.outcome.orders += confirmed.outcome.orders;
    take_search(plain, names, judgement);
    // The order found gave the run's replies, so no difference belongs to it; what bars it is the
    // pair taken above.
    judgement.difference.reset();
  } else {
    // Also reached when the search without real time ends with no order: the strict NONE holds
    // whatever that search says.
    take_search(confirmed, names, judgement);
  }
  judgement.lines = verdict_lines(judgement, names);
  return judgement;
}

// Fills judgement from the search: the verdict, the order, the first difference, the notes.
void JudgingObserver::take_search(const ConfirmedOutcome& confirmed,
                                  const std::vector<NamedTransaction>& names,
                                  PermutationJudgement& judgement) {
  // A copy, because the result may be rewritten below while confirmed is const.
  SearchOutcome outcome = confirmed.outcome;
  auto name_of = [&names](size_t transaction) {
    for (const NamedTransaction& named : names) {
      if (named.transaction == transaction) return named;
    }
    // An index that is not among names gives an empty name instead of a failure.
    return NamedTransaction{};
  };
  // A signal also ends a replay's connection or reply wait: that is no failure of the replay.
  if ((outcome.result == SearchResult::TARGET_FAILED || outcome.result == SearchResult::NO_REPLY) &&
      dbclient::stop_requested(options_.run.stop)) {
    outcome.result = SearchResult::INTERRUPTED;
  }
  judgement.replayed = outcome.replayed;
  judgement.orders = outcome.orders;
  for (size_t t : outcome.order) judgement.order.push_back(name_of(t));
  for (size_t t : confirmed.not_undone) {
    judgement.notes.push_back("the server's rollback did not undo transaction " + name_of(t).name);
  }
  if (outcome.difference) {
    const ReplyDifference& d = *outcome.difference;
    JudgedDifference difference;
    // The statement index has two meanings: a place in final_replies_ for a final read, otherwise
    // a place in the stream of the transaction's session, not in the transaction's own list.
    if (d.final_read) {
      difference.label = "final";
      difference.statement = final_replies_[d.statement].sql;
    } else {
      const CutTransaction& t = judgement.transactions[d.transaction];
      const SentStatement& statement = streams_[t.session][d.statement];
      difference.transaction = name_of(d.transaction).name;
      difference.label = statement.label;
      if (statement.step) difference.step = file_.steps[*statement.step].name;
      difference.statement = statement.sql;
    }
    difference.seen = d.seen;
    difference.answered = d.answered;
    difference.in_order = d.replayed;
    judgement.difference = difference;
  }
  // The difference filled in above stays unless a case clears it: FOUND has nothing to explain,
  // and NO_REPLY gives the error as its reason instead.
  switch (outcome.result) {
    case SearchResult::FOUND:
      judgement.verdict = Verdict::SERIALIZABLE;
      judgement.difference.reset();
      break;
    case SearchResult::NONE:
      judgement.verdict = Verdict::NOT_SERIALIZABLE;
      // Must follow the filling of the difference, from which explain_not takes its first note.
      explain_not(names, judgement);
      break;
    case SearchResult::LIMIT_REACHED:
      judgement.verdict = Verdict::UNDECIDED;
      // The limit is that of one search, while the transactions are summed over the searches made.
      // A limit of 1000 with 2500 replayed reads "no serial order found within 1000 orders tried
      // (2500 transactions replayed)".
      judgement.undecided_reason =
          "no serial order found within " + std::to_string(options_.judge.replay_limit) + " " +
          (options_.judge.replay_limit == 1 ? "order" : "orders") + " tried (" +
          std::to_string(outcome.replayed) + " " +
          (outcome.replayed == 1 ? "transaction" : "transactions") + " replayed)";
      break;
    case SearchResult::INTERRUPTED:
      judgement.verdict = Verdict::UNDECIDED;
      // incomplete stays false here, because run_and_judge_case asks for the stop itself and
      // returns RUN_INCOMPLETE.
      judgement.undecided_reason = "interrupted";
      break;
    case SearchResult::NO_REPLY:
      judgement.verdict = Verdict::UNDECIDED;
      judgement.undecided_reason = "cannot replay: " + outcome.error;
      // This flag makes the whole run RUN_INCOMPLETE, whereas a failed target goes through
      // failure_ and makes it RUN_FAILED.
      judgement.incomplete = true;
      judgement.difference.reset();
      break;
    case SearchResult::TARGET_FAILED: {
      std::string why = outcome.error;
      if (why.starts_with("conctest: ")) why.erase(0, 10);  // the line gets its own prefix
      judgement.verdict = Verdict::UNDECIDED;
      judgement.undecided_reason = "cannot replay: " + why;
      // The first failure is kept and later ones are dropped, since the run reports a single
      // error. The permutation is stored counting from 0 and shown counting from 1, so index 2 is
      // written as permutation 3.
      if (failure_.empty()) {
        failure_ = "conctest: permutation " + std::to_string(judgement.permutation + 1) +
                   ": judge: cannot replay: " + why;
      }
      break;
    }
  }
}

// The first pair of order that real time forbids: a transaction placed before one that committed
// before it began.
void JudgingObserver::take_real_time_pair(const std::vector<size_t>& order,
                                          const std::vector<NamedTransaction>& names,
                                          PermutationJudgement& judgement) const {
  auto name_of = [&names](size_t transaction) {
    for (const NamedTransaction& named : names) {
      if (named.transaction == transaction) return named.name;
    }
    return std::string();
  };
  const std::vector<CutTransaction>& ts = judgement.transactions;
  // The transaction at i is placed before the one at j, so the pair is forbidden when j had its
  // last reply before i sent its first statement. Take the order t1, t2, with t1 first sent at
  // clock 9 and t2 last answered at 6: 6 < 9, so t1 becomes later and t2 earlier.
  for (size_t i = 0; i < order.size(); ++i) {
    const CutTransaction& first = ts[order[i]];
    // front() here and back() below need every transaction in the order to hold at least one
    // statement.
    const SentStatement& began = streams_[first.session][first.statements.front()];
    for (size_t j = i + 1; j < order.size(); ++j) {
      const CutTransaction& second = ts[order[j]];
      const SentStatement& ended = streams_[second.session][second.statements.back()];
      // Without the test for 0, a last statement that got no reply would look as if it had ended
      // before everything else.
      if (ended.replied_at != 0 && ended.replied_at < began.sent_at) {
        judgement.later = name_of(order[i]);
        judgement.earlier = name_of(order[j]);
        return;
      }
    }
  }
}

// The notes that explain a NOT: a first difference at a reply that may differ between runs of the
// same order, and every committed transaction that got an error reply (a deadlock, a unique
// violation caught by a savepoint), which a serial order is unlikely to give.
void JudgingObserver::explain_not(const std::vector<NamedTransaction>& names,
                                  PermutationJudgement& judgement) const {
  if (judgement.difference) {
    const JudgedDifference& d = *judgement.difference;
    std::string why = nondeterminism_of(d.statement);
    if (!why.empty()) {
      // The step's name is preferred, then the final read; what remains is a session's setup or
      // teardown, which only its label names.
      std::string where = !d.step.empty()      ? "step " + d.step
                          : d.label == "final" ? std::string("the final read")
                                               : d.label;
      judgement.notes.push_back("the reply at " + where + " may differ between runs (" + why + ")");
    }
  }
  for (const NamedTransaction& named : names) {
    const CutTransaction& t = judgement.transactions[named.transaction];
    for (size_t index : t.statements) {
      const SentStatement& statement = streams_[t.session][index];
      if (!is_error_reply(statement.reply, options_.judge.error_prefixes)) continue;
      judgement.notes.push_back("committed transaction " + named.name + " saw an error (" +
                                first_line(statement.reply) + "); no serial order gives one");
      // One note per transaction, for its first error reply; further errors in it add none.
      break;
    }
  }
}

}  // namespace

common::Status judge_refusal(const conctest::CaseFile& file, const ServerSource& servers) {
  // Only the presence of a teardown block is tested. Whether it really undoes the setup is up to
  // the case, and the replays on a fixed server depend on it.
  if (servers.fresh() || !file.teardown_sqls.empty()) return common::Status();
  return common::Status::failure(
      "the judge replays every serial order from the case's setup on the one server given, so "
      "the case needs a teardown block that undoes its setup (or use --server 'COMMAND' for a "
      "fresh server per replay)");
}

conctest::RunResult run_and_judge_case(const conctest::CaseFile& file,
                                       const JudgedRunOptions& options, conctest::RunOutput& output,
                                       std::vector<PermutationJudgement>& judgements) {
  // Comes before the run, so a refused case leases no server and leaves output and judgements
  // untouched. options.servers is dereferenced here and must not be null.
  common::Status refusal = judge_refusal(file, *options.servers);
  if (!refusal.ok()) {
    return {conctest::RUN_FAILED, common::Status::failure("conctest: " + refusal.message())};
  }
  JudgingObserver observer(file, options, judgements);
  // The options are copied one by one, so a field added to CaseRunOptions has no effect on a
  // judged run until it is copied here as well.
  conctest::CaseRunOptions run;
  run.wait_ms = options.run.wait_ms;
  run.probe = options.run.probe;
  run.reorder_around_waits = options.run.reorder_around_waits;
  run.stop = options.run.stop;
  run.diagnostics = options.run.diagnostics;
  run.transport = options.run.transport;
  run.observer = &observer;
  // The case's own final reads go first, then those of the options. With two in the case and one
  // in the options, the latter is the third, index 2 in final_replies_.
  run.final_sqls = file.final_sqls;
  run.final_sqls.insert(run.final_sqls.end(), options.judge.final_sqls.begin(),
                        options.judge.final_sqls.end());
  conctest::RunResult result =
      conctest::run_case(file, run, conctest::RunReportForm::TRANSCRIPT, output);
  // From here on the first match decides: a failed run, a stop, a replay that could not be set up,
  // an incomplete run, an incomplete judgement, and then a verdict of not serializable.
  if (result.outcome == conctest::RUN_FAILED) return result;
  if (dbclient::stop_requested(options.run.stop)) return {conctest::RUN_INCOMPLETE, {}};
  if (!observer.failure().empty()) {
    return {conctest::RUN_FAILED, common::Status::failure(observer.failure())};
  }
  if (result.outcome == conctest::RUN_INCOMPLETE) return result;
  // Both loops read the whole vector, with whatever it held on entry, so the outcome speaks for
  // this case alone only if the vector came in empty.
  for (const PermutationJudgement& judgement : judgements) {
    if (judgement.incomplete) return {conctest::RUN_INCOMPLETE, {}};
  }
  // A loop of its own, because an incomplete permutation must win even when it comes after one
  // that is not serializable.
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
