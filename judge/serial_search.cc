#include "judge/serial_search.h"

#include <algorithm>

#include "judge/reply_compare.h"
#include "judge/statement_words.h"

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
    if (options.strict) note_real_time();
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
      outcome_.undone_under_found = undone_since_reset_;
    } else if (stopped_) {
      outcome_.result = failed_        ? SearchResult::TARGET_FAILED
                        : no_reply_    ? SearchResult::NO_REPLY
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
    if (path_.size() == total_) return final_reads_match(statements_matched);
    for (size_t s = 0; s < queues_.size(); ++s) {
      if (next_[s] == queues_[s].size()) continue;
      size_t t = queues_[s][next_[s]];
      if (!options_.only_order.empty() && options_.only_order[path_.size()] != t) continue;
      if (!real_time_allows(t)) continue;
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
        ++outcome_.orders;
        keep_if_furthest(statements_matched + matched);
      }
      --next_[s];
      path_.pop_back();
      if (stopped_) return false;
    }
    return false;
  }

  // For --strict: for each committed transaction, how many of each other session's committed
  // transactions (a prefix of its queue: a session's transactions end one after another) had
  // their last reply before its first statement was sent, and so must come before it.
  void note_real_time() {
    needs_.assign(transactions_.size(), std::vector<size_t>(queues_.size(), 0));
    for (size_t t = 0; t < transactions_.size(); ++t) {
      const CutTransaction& transaction = transactions_[t];
      if (transaction.end != TransactionEnd::COMMITTED) continue;
      const uint64_t began = streams_[transaction.session][transaction.statements.front()].sent_at;
      for (size_t s = 0; s < queues_.size(); ++s) {
        if (s == transaction.session) continue;
        size_t& need = needs_[t][s];
        while (need < queues_[s].size()) {
          const CutTransaction& other = transactions_[queues_[s][need]];
          uint64_t ended = streams_[s][other.statements.back()].replied_at;
          if (ended == 0 || ended >= began) break;
          ++need;
        }
      }
    }
  }

  // Whether t may come next: every transaction real time puts before it is in path_.
  bool real_time_allows(size_t t) const {
    if (needs_.empty()) return true;
    for (size_t s = 0; s < queues_.size(); ++s) {
      if (next_[s] < needs_[t][s]) return false;
    }
    return true;
  }

  // Records path_ and last_difference_ as the order that went furthest when it matched more
  // statements than any before it.
  void keep_if_furthest(size_t matched) {
    if (!outcome_.difference || matched > best_matched_) {
      best_matched_ = matched;
      outcome_.order = path_;
      outcome_.difference = last_difference_;
    }
  }

  // After a complete order: sends the final reads and compares their replies; true when every one
  // gives the reply seen. The target then holds path_ and the reads.
  bool final_reads_match(size_t statements_matched) {
    ++outcome_.orders;
    for (size_t i = 0; i < options_.final_reads.size(); ++i) {
      const FinalRead& read = options_.final_reads[i];
      common::Result<std::string> answer = target_.send_final(read.sql);
      if (!answer.ok()) {
        no_reply(read.sql, answer.status().message());
        return false;
      }
      const std::string& reply = *answer;
      if (!same_reply(read.reply, reply, options_.ordered || has_outer_order_by(read.sql))) {
        last_difference_ = {};
        last_difference_.final_read = true;
        last_difference_.statement = i;
        last_difference_.seen = read.reply;
        last_difference_.replayed = reply;
        keep_if_furthest(statements_matched + i);
        dirty_ = true;
        return false;
      }
    }
    return true;
  }

  // Ends the search: sql got no reply in the replay (why: the target's words).
  void no_reply(const std::string& sql, const std::string& why) {
    stopped_ = no_reply_ = true;
    std::string text = "no reply to " + sql;
    if (why.starts_with("no reply within ")) {
      text += why.substr(8);  // " within N ms"
    } else {
      text += ": " + why;
    }
    outcome_.error = text;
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
    undone_since_reset_.clear();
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
    if (!options_.undo_by_rollback || !transaction.explicit_block || !last_difference_.answered ||
        last_difference_.statement == transaction.statements.back()) {
      return false;
    }
    common::Result<std::string> reply = target_.send(transaction.session, "rollback");
    if (!reply.ok() || is_error_reply(*reply, options_.error_prefixes)) {
      return false;
    }
    undone_since_reset_.push_back(t);
    if (std::find(outcome_.undone.begin(), outcome_.undone.end(), t) == outcome_.undone.end()) {
      outcome_.undone.push_back(t);
    }
    return true;
  }

  // Replays transaction t, statement by statement, up to its first reply that differs (kept in
  // last_difference_); matched counts the statements that gave the reply seen.
  bool replay(size_t t, size_t& matched) {
    if (dbclient::stop_requested(options_.stop)) {
      stopped_ = interrupted_ = true;
      return false;
    }
    if (outcome_.orders >= options_.replay_limit) {
      stopped_ = true;
      return false;
    }
    ++outcome_.replayed;
    const CutTransaction& transaction = transactions_[t];
    const SessionStream& stream = streams_[transaction.session];
    for (size_t index : transaction.statements) {
      const SentStatement& statement = stream[index];
      common::Result<std::string> answer = target_.send(transaction.session, statement.sql);
      if (!answer.ok()) {
        no_reply(statement.sql, answer.status().message());
        return false;
      }
      const std::string& reply = *answer;
      if (gives_reply(statement, reply, options_.ordered || has_outer_order_by(statement.sql))) {
        ++matched;
        continue;
      }
      last_difference_ = {};
      last_difference_.transaction = t;
      last_difference_.statement = index;
      last_difference_.seen = shown_reply(statement);
      last_difference_.replayed = reply;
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
  std::vector<size_t> undone_since_reset_;   // undone by rollback since the target's reset
  std::vector<std::vector<size_t>> needs_;   // --strict: per transaction, per session, how many
                                             // of that session's must come before it
  bool stopped_ = false;                     // the limit was reached or the target failed
  bool failed_ = false;                      // the target failed
  bool no_reply_ = false;                    // a replayed statement got no reply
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
