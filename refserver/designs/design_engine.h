#pragma once
// Test-only: a toy database engine with a switch for its isolation design, so that the tools that
// classify isolation (conctest-isolation, conctest-explore) can be tried on a server of each kind:
//
//   two-phase-locking   strict two-phase locking: reads take shared locks (a row's, or the whole
//                       table's for a read by a predicate), writes exclusive ones (intention locks
//                       on the table beside row locks), all held until the transaction ends; a
//                       statement that meets a conflicting lock waits, and one that would close a
//                       cycle of waits is refused as a deadlock (serializable)
//   snapshot-fcw        snapshot isolation, first committer wins: each transaction reads the state
//                       committed when its first statement ran, writes privately and, at commit, is
//                       refused when another transaction committed a row it writes since
//   snapshot-lww        the same snapshot reads, but every commit is applied: last writer wins,
//                       so updates are lost
//   read-committed-locks  reads see the latest committed state, writes take row locks held until
//                       the transaction ends (a write that meets one waits, then reads again)
//   no-isolation        every write goes into the shared state at once (other sessions read it
//                       uncommitted); a rollback puts the old values back; no locks
//
// The engine holds tables of two columns, the key (an integer) and the value (an integer, text or
// NULL), in memory, and reads the statements of design_sql.h. One thread: the server's loop calls
// it for every session.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "refserver/designs/design_sql.h"

namespace designs {

enum class Design {
  TWO_PHASE_LOCKING,
  SNAPSHOT_FIRST_COMMITTER_WINS,
  SNAPSHOT_LAST_WRITER_WINS,
  READ_COMMITTED_LOCKS,
  NO_ISOLATION,
};

// The design of a --design name ("two-phase-locking", ...); nothing for an unknown name.
std::optional<Design> design_named(const std::string& name);
// Every design's name, in the order of the enum, joined by ", ".
std::string design_names();

class DesignEngine {
 public:
  explicit DesignEngine(Design design) : design_(design) {}

  // A new session's number (1, 2, ...): what `show session` answers on it.
  int64_t open_session();
  // Rolls back the session's transaction (freeing its locks) and forgets it.
  void close_session(int64_t session);

  // Runs sql on the session and returns its reply (refserver's format: rows as `id|value` lines
  // after a header naming the columns selected as written, OK, `ERROR: ...`, or `ABORTED:
  // transaction rolled back: ...` for a deadlock or a refused commit). Nothing when the statement
  // waits for a lock: the caller sends the same sql again later (and nothing else on this session
  // meanwhile) until it gets a reply.
  std::optional<std::string> execute(int64_t session, std::string_view sql);

  // True while the session's statement waits for a lock that another session holds now (what
  // `show blocked N` answers): false once the lock is free, though the statement has not yet been
  // tried again.
  bool blocked(int64_t session) const;

 private:
  enum Mode { INTENT_SHARED = 1, INTENT_EXCLUSIVE = 2, SHARED = 4, EXCLUSIVE = 8 };
  struct LockKey {
    std::string table;
    std::optional<int64_t> row;  // none: the table itself
    auto operator<=>(const LockKey&) const = default;
  };
  struct LockRequest {
    LockKey key;
    Mode mode;
  };
  struct Version {
    int64_t commit = 0;
    std::optional<Value> value;  // none: deleted
  };
  using History = std::map<int64_t, std::vector<Version>>;  // a table's rows by id
  using Rows = std::map<int64_t, Value>;
  struct Undo {
    std::string table;
    int64_t id;
    std::optional<Value> value;
  };
  struct Session {
    bool in_transaction = false;
    bool implicit = false;            // a single statement outside begin ... commit
    bool aborted = false;             // refused: statements are ignored until commit or rollback
    std::optional<int64_t> snapshot;  // the snapshot designs: the commit clock it reads at
    std::map<std::string, std::map<int64_t, std::optional<Value>>> writes;  // not yet committed
    std::vector<Undo> undo;              // no-isolation: what a rollback puts back
    std::optional<std::string> waiting;  // the statement that waits for a lock
  };

  // Whether a lock of mode wanted may be granted beside the modes held by another session.
  static bool compatible(Mode wanted, int held);
  std::optional<std::string> run_statement(int64_t id, Session& session, const Statement& st);
  std::optional<std::string> run_data(int64_t id, Session& session, const Statement& st,
                                      std::string& error, bool& deadlock);
  Rows view(const Session& session, const std::string& table) const;
  std::vector<LockRequest> locks_for(const Session& session, const Statement& st) const;
  std::set<int64_t> holders_in_the_way(int64_t id, const std::vector<LockRequest>& locks) const;
  std::set<int64_t> waits_for(int64_t id) const;  // of a waiting session, as of now
  bool reaches(int64_t from, int64_t target, std::set<int64_t>& seen) const;
  void write(Session& session, const std::string& table, int64_t id, std::optional<Value> value);
  bool commit(Session& session);  // false: refused (first committer wins); rolled back then
  void rollback(int64_t id, Session& session);
  void end_transaction(int64_t id, Session& session);

  Design design_;
  int64_t next_session_ = 1;
  int64_t clock_ = 0;  // the last commit's number
  std::map<int64_t, Session> sessions_;
  std::map<std::string, History> tables_;
  std::map<LockKey, std::map<int64_t, int>> locks_;  // held modes, by session
};

}  // namespace designs
