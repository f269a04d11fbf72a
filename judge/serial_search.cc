#include "judge/serial_search.h"

#include "judge/reply_compare.h"

namespace judge {

namespace {

// One search: the state of the depth-first walk and of the replay target.
class SerialSearch {
 public:
  SerialSearch(const std::vector<CutTransaction>& transactions,
               const std::vector<SessionStream>& streams, ReplayTarget& target,
               const SearchOptions& options)
      : transactions_(transactions), streams_(streams), target_(target), options_(options) {
    queues_.resize(streams.size());
    for (size_t t = 0; t < transactions.size(); ++t) {
      if (transactions[t].end != TransactionEnd::COMMITTED) continue;
      queues_[transactions[t].session].push_back(t);
      ++total_;
    }
    next_.assign(streams.size(), 0);
  }

  SearchOutcome run() {
    if (total_ == 0) {
      outcome_.result = SearchResult::FOUND;
      return outcome_;
    }
    if (walk(0)) {
      outcome_.result = SearchResult::FOUND;
      outcome_.order = path_;
      outcome_.difference.reset();
    } else if (stopped_) {
      outcome_.result = failed_        ? SearchResult::TARGET_FAILED
                        : interrupted_ ? SearchResult::INTERRUPTED
                                       : SearchResult::LIMIT_REACHED;
    } else {
      outcome_.result = SearchResult::NONE;
    }
    return outcome_;
  }

 private:
  // Tries every continuation of path_, whose transactions match statements_matched statements;
  // true when one completes an order.
  bool walk(size_t statements_matched) {
    if (path_.size() == total_) return true;
    for (size_t s = 0; s < queues_.size(); ++s) {
      if (next_[s] == queues_[s].size()) continue;
      size_t t = queues_[s][next_[s]];
      if (!bring_target_to_path()) return false;
      size_t matched = 0;
      bool same = replay(t, matched);
      if (stopped_) return false;
      if (same) {
        applied_.push_back(t);
      } else {
        dirty_ = !undo(t);
      }
      path_.push_back(t);
      ++next_[s];
      if (same) {
        if (walk(statements_matched + matched)) return true;
      } else {
        if (!outcome_.difference || statements_matched + matched > best_matched_) {
          best_matched_ = statements_matched + matched;
          outcome_.order = path_;
          outcome_.difference = last_difference_;
        }
      }
      --next_[s];
      path_.pop_back();
      if (stopped_) return false;
    }
    return false;
  }

  // Makes the target hold exactly path_ replayed (resetting and replaying it when it holds
  // anything else). False when the search must stop, or when the prefix gives other replies than
  // it gave before (a server whose replies change from one replay to the next): that branch is
  // then cut like any other.
  bool bring_target_to_path() {
    if (started_ && !dirty_ && applied_ == path_) return true;
    common::Status reset = target_.reset();
    if (!reset.ok()) {
      outcome_.error = reset.message();
      stopped_ = failed_ = true;
      return false;
    }
    started_ = true;
    dirty_ = false;
    applied_.clear();
    for (size_t t : path_) {
      size_t matched = 0;
      bool same = replay(t, matched);
      applied_.push_back(t);
      if (stopped_) return false;
      if (!same) {
        dirty_ = true;
        return false;
      }
    }
    return true;
  }

  // After transaction t differed at last_difference_: when that was inside its explicit block,
  // before its commit, rolls it back on its connection; true when that answered without an
  // error, so the target holds applied_ again and needs no reset.
  bool undo(size_t t) {
    const CutTransaction& transaction = transactions_[t];
    if (!transaction.explicit_block || !last_difference_.answered ||
        last_difference_.statement == transaction.statements.back()) {
      return false;
    }
    std::string reply;
    return target_.send(transaction.session, "rollback", reply) &&
           !is_error_reply(reply, options_.error_prefixes);
  }

  // Replays transaction t, statement by statement, up to its first reply that differs (kept in
  // last_difference_); matched counts the statements that gave the reply seen.
  bool replay(size_t t, size_t& matched) {
    if (conctest::stop_requested(options_.stop)) {
      stopped_ = interrupted_ = true;
      return false;
    }
    if (outcome_.replayed >= options_.replay_limit) {
      stopped_ = true;
      return false;
    }
    ++outcome_.replayed;
    const CutTransaction& transaction = transactions_[t];
    const SessionStream& stream = streams_[transaction.session];
    for (size_t index : transaction.statements) {
      const SentStatement& statement = stream[index];
      std::string reply;
      bool answered = target_.send(transaction.session, statement.sql, reply);
      if (answered && same_reply(statement.reply, reply, options_.ordered)) {
        ++matched;
        continue;
      }
      last_difference_ = {t, index, statement.reply, answered, reply};
      return false;
    }
    return true;
  }

  const std::vector<CutTransaction>& transactions_;
  const std::vector<SessionStream>& streams_;
  ReplayTarget& target_;
  const SearchOptions& options_;
  std::vector<std::vector<size_t>> queues_;  // each session's committed transactions, in order
  std::vector<size_t> next_;                 // each session's next transaction in its queue
  size_t total_ = 0;                         // committed transactions in all
  std::vector<size_t> path_;                 // the order being tried, as far as it goes
  std::vector<size_t> applied_;              // what the target holds since its reset
  bool started_ = false;                     // the target has been reset once
  bool dirty_ = false;                       // the target holds a transaction that differed
  bool stopped_ = false;                     // the limit was reached or the target failed
  bool failed_ = false;                      // the target failed
  bool interrupted_ = false;                 // options_.stop was set
  size_t best_matched_ = 0;
  ReplyDifference last_difference_;
  SearchOutcome outcome_;
};

}  // namespace

SearchOutcome search_serial_order(const std::vector<CutTransaction>& transactions,
                                  const std::vector<SessionStream>& streams, ReplayTarget& target,
                                  const SearchOptions& options) {
  return SerialSearch(transactions, streams, target, options).run();
}

}  // namespace judge
