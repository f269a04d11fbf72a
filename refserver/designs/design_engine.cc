/*
 * Runs SQL statements for several sessions on in-memory tables under one chosen isolation design.
 * execute() parses a statement and passes it to run_statement(), which handles transaction control
 * itself and sends data statements to run_data(); there locks_for() names the locks needed, view()
 * builds the rows the session sees, and write() records changes. Commit appends versions to a
 * row's history stamped with clock_, and the snapshot designs read by that clock. An empty result
 * means a wait: the statement's text is kept, and the caller must send it again.
 */
#include "refserver/designs/design_engine.h"

#include "refserver/loop/reply_format.h"

namespace designs {

namespace {

// Indexed by the enum's value, so the order must follow Design: "snapshot-lww" is at index 2,
// which design_named() casts to SNAPSHOT_LAST_WRITER_WINS.
const char* const DESIGN_NAMES[] = {"two-phase-locking", "snapshot-fcw", "snapshot-lww",
                                    "read-committed-locks", "no-isolation"};

constexpr const char* DEADLOCK = "ABORTED: transaction rolled back: deadlock detected\n";
constexpr const char* REFUSED_COMMIT =
    "ABORTED: transaction rolled back: could not serialize access due to a concurrent update\n";

// The rows that match where, with the columns that st selects.
std::string rows_reply(const std::map<int64_t, Value>& rows, const Statement& st) {
  std::string reply;
  for (size_t c = 0; c < st.column_names.size(); ++c) {
    reply += (c == 0 ? "" : "|") + st.column_names[c];
  }
  reply += "\n";
  for (const auto& [id, value] : rows) {
    if (!st.where.matches(id, value)) continue;
    for (size_t c = 0; c < st.columns.size(); ++c) {
      if (c > 0) reply += "|";
      reply += st.columns[c] == Column::KEY ? std::to_string(id) : value.shown();
    }
    reply += "\n";
  }
  return reply;
}

}  // namespace

// The usual table of the four modes: intention locks go together, shared ones go with each
// other and with intention shared, exclusive goes with nothing.
bool DesignEngine::compatible(Mode wanted, int held) {
  // held is a bit set of all modes one session has on the key. With SHARED and INTENT_EXCLUSIVE
  // held (4 | 2 = 6), INTENT_SHARED is granted as 6 & 8 is 0, while SHARED is refused as 6 & (2 |
  // 8) is 2.
  switch (wanted) {
    case INTENT_SHARED:
      return (held & EXCLUSIVE) == 0;
    case INTENT_EXCLUSIVE:
      return (held & (SHARED | EXCLUSIVE)) == 0;
    case SHARED:
      return (held & (INTENT_EXCLUSIVE | EXCLUSIVE)) == 0;
    case EXCLUSIVE:
      break;
  }
  return held == 0;
}

std::optional<Design> design_named(const std::string& name) {
  for (size_t i = 0; i < std::size(DESIGN_NAMES); ++i) {
    if (name == DESIGN_NAMES[i]) return static_cast<Design>(i);
  }
  return std::nullopt;
}

std::string design_names() {
  std::string names;
  for (const char* name : DESIGN_NAMES) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

int64_t DesignEngine::open_session() {
  sessions_[next_session_] = Session{};
  return next_session_++;
}

void DesignEngine::close_session(int64_t id) {
  auto found = sessions_.find(id);
  if (found == sessions_.end()) return;
  // Must come before the erase: locks are filed under the session's number and would otherwise
  // stay held with no session left to release them.
  if (found->second.in_transaction) rollback(id, found->second);
  sessions_.erase(found);
}

std::optional<std::string> DesignEngine::execute(int64_t id, std::string_view sql) {
  Session& session = sessions_[id];
  Statement st;
  common::Status parsed = parse_statement(sql, st);
  if (!parsed.ok()) {
    if (session.in_transaction && !session.aborted) rollback(id, session);
    if (session.in_transaction) session.aborted = true;
    return refserver::format_error(parsed.message());
  }
  std::optional<std::string> reply = run_statement(id, session, st);
  if (reply) {
    session.waiting.reset();
  } else {
    // A copy of the text, not only a flag: waits_for() parses it again to work out which locks the
    // session still lacks.
    session.waiting = std::string(sql);
  }
  return reply;
}

std::optional<std::string> DesignEngine::run_statement(int64_t id, Session& session,
                                                       const Statement& st) {
  const std::string ok(refserver::OK_REPLY);
  if (session.aborted && st.kind != Statement::COMMIT && st.kind != Statement::ROLLBACK) {
    return std::string(refserver::ABORTED_TRANSACTION_IGNORED);
  }
  switch (st.kind) {
    case Statement::EMPTY:
      return ok;
    case Statement::SESSION_ID:
      return "session\n" + std::to_string(id) + "\n";
    case Statement::BLOCKED:
      return std::string("blocked\n") + (blocked(st.session) ? "t\n" : "f\n");
    case Statement::BEGIN:
      session.in_transaction = true;
      return ok;
    case Statement::COMMIT:
      if (session.aborted) {
        end_transaction(id, session);
        return std::string(refserver::ABORTED_TRANSACTION_COMMIT);
      }
      if (!session.in_transaction) return ok;
      if (!commit(session)) {
        rollback(id, session);
        return std::string(REFUSED_COMMIT);
      }
      end_transaction(id, session);
      return ok;
    case Statement::ROLLBACK:
      if (session.in_transaction) rollback(id, session);
      return ok;
    case Statement::CREATE_TABLE:
      if (tables_.count(st.table) != 0) {
        return refserver::format_error("table " + st.table + " already exists");
      }
      tables_[st.table] = {};
      return ok;
    case Statement::DROP_TABLE:
      if (tables_.erase(st.table) == 0 && !st.if_exists) {
        return refserver::format_error("no such table: " + st.table);
      }
      return ok;
    default:
      break;
  }
  // Outside begin, a data statement gets a transaction of its own. When it waits, both flags stay
  // set, so the retry continues that transaction with the locks it already has.
  if (!session.in_transaction) {
    session.in_transaction = true;
    session.implicit = true;
  }
  std::string error;
  bool deadlock = false;
  std::optional<std::string> reply = run_data(id, session, st, error, deadlock);
  if (!reply && error.empty() && !deadlock) return std::nullopt;  // waits
  if (deadlock || !error.empty()) {
    // Read before rollback(), which resets the whole session. An explicit transaction is then
    // reopened as aborted: its locks are already free for others, but its statements are ignored
    // until it is ended.
    const bool implicit = session.implicit;
    rollback(id, session);
    if (!implicit) {
      session.in_transaction = true;
      session.aborted = true;
    }
    return deadlock ? std::string(DEADLOCK) : refserver::format_error(error);
  }
  if (session.implicit) {
    if (!commit(session)) {
      rollback(id, session);
      return std::string(REFUSED_COMMIT);
    }
    end_transaction(id, session);
  }
  return reply;
}

// A data statement: its locks taken (or a wait, or a deadlock), then run on the session's view.
std::optional<std::string> DesignEngine::run_data(int64_t id, Session& session, const Statement& st,
                                                  std::string& error, bool& deadlock) {
  if (tables_.count(st.table) == 0) {
    error = "no such table: " + st.table;
    return std::nullopt;
  }
  const bool snapshots = design_ == Design::SNAPSHOT_FIRST_COMMITTER_WINS ||
                         design_ == Design::SNAPSHOT_LAST_WRITER_WINS;
  // Taken once and kept until the transaction ends. If the first select runs at clock 1 and
  // another session then commits at 2, this session keeps reading versions up to 1.
  if (snapshots && !session.snapshot) session.snapshot = clock_;
  // Locks are taken one at a time and kept even if a later one has to wait. The requester that
  // would close a cycle is the one refused: when session 2 waits for session 3 and 3 asks for a
  // lock that 2 holds, reaches(2, 3) is true.
  for (const LockRequest& lock : locks_for(session, st)) {
    std::set<int64_t> in_the_way = holders_in_the_way(id, {lock});
    if (!in_the_way.empty()) {
      std::set<int64_t> seen;
      for (int64_t holder : in_the_way) {
        if (holder == id || reaches(holder, id, seen)) deadlock = true;
      }
      return std::nullopt;
    }
    locks_[lock.key][id] |= lock.mode;
  }
  // Built after the locks are granted, so a retried statement sees what was committed while it
  // waited. It is a copy, which lets the loops below call write() while they walk it.
  const Rows rows = view(session, st.table);
  switch (st.kind) {
    case Statement::SELECT:
      return rows_reply(rows, st);
    case Statement::UPDATE:
      for (const auto& [row, value] : rows) {
        if (st.where.matches(row, value)) write(session, st.table, row, st.set.of(value));
      }
      break;
    case Statement::DELETE:
      for (const auto& [row, value] : rows) {
        if (st.where.matches(row, value)) write(session, st.table, row, std::nullopt);
      }
      break;
    default: {  // INSERT
      // All ids are checked before the first write, against the visible rows and against each
      // other: (3, 30), (3, 31) fails on the second 3 and inserts nothing.
      std::set<int64_t> ids;
      for (const auto& [row, value] : st.rows) {
        if (rows.count(row) != 0 || !ids.insert(row).second) {
          error = "duplicate key value: id " + std::to_string(row);
          return std::nullopt;
        }
      }
      for (const auto& [row, value] : st.rows) write(session, st.table, row, value);
    }
  }
  return std::string(refserver::OK_REPLY);
}

// What the session reads of table: its snapshot's committed rows (the snapshot designs) or the
// latest committed ones, with its own uncommitted writes over them.
DesignEngine::Rows DesignEngine::view(const Session& session, const std::string& table) const {
  Rows rows;
  auto found = tables_.find(table);
  if (found == tables_.end()) return rows;
  for (const auto& [id, versions] : found->second) {
    const Version* seen = nullptr;
    // Versions are in ascending commit order, so the last one before the break is the newest
    // visible. With commits 1 and 2 and a snapshot of 1, the first is taken.
    for (const Version& version : versions) {
      if (session.snapshot && version.commit > *session.snapshot) break;
      seen = &version;
    }
    if (seen != nullptr && seen->value) rows[id] = *seen->value;
  }
  auto own = session.writes.find(table);
  if (own == session.writes.end()) return rows;
  for (const auto& [id, value] : own->second) {
    if (value) {
      rows[id] = *value;
    } else {
      rows.erase(id);
    }
  }
  return rows;
}

std::vector<DesignEngine::LockRequest> DesignEngine::locks_for(const Session& session,
                                                               const Statement& st) const {
  std::vector<LockRequest> locks;
  const LockKey table{st.table, std::nullopt};
  if (design_ == Design::TWO_PHASE_LOCKING) {
    const bool reads = st.kind == Statement::SELECT;
    if (st.kind == Statement::INSERT) {
      // The table lock is what meets a predicate read: its SHARED (4) on the table conflicts with
      // INTENT_EXCLUSIVE, so the insert waits even though the new row has no lock yet.
      locks.push_back({table, INTENT_EXCLUSIVE});
      for (const auto& row : st.rows) locks.push_back({{st.table, row.first}, EXCLUSIVE});
    } else if (st.where.by_id()) {
      locks.push_back({table, reads ? INTENT_SHARED : INTENT_EXCLUSIVE});
      locks.push_back({{st.table, st.where.number}, reads ? SHARED : EXCLUSIVE});
    } else {
      locks.push_back({table, reads ? SHARED : EXCLUSIVE});
    }
  } else if (design_ == Design::READ_COMMITTED_LOCKS) {
    if (st.kind == Statement::INSERT) {
      for (const auto& row : st.rows) locks.push_back({{st.table, row.first}, EXCLUSIVE});
    } else if (st.kind != Statement::SELECT) {
      for (const auto& [id, value] : view(session, st.table)) {
        if (st.where.matches(id, value)) locks.push_back({{st.table, id}, EXCLUSIVE});
      }
    }
  }
  return locks;
}

// The other sessions whose locks keep the first of locks that session id does not hold yet from
// being granted; none when all can be.
std::set<int64_t> DesignEngine::holders_in_the_way(int64_t id,
                                                   const std::vector<LockRequest>& locks) const {
  std::set<int64_t> holders;
  for (const LockRequest& lock : locks) {
    auto found = locks_.find(lock.key);
    if (found == locks_.end()) continue;
    for (const auto& [holder, modes] : found->second) {
      if (holder != id && !compatible(lock.mode, modes)) holders.insert(holder);
    }
    if (!holders.empty()) return holders;
  }
  return holders;
}

std::set<int64_t> DesignEngine::waits_for(int64_t id) const {
  auto found = sessions_.find(id);
  if (found == sessions_.end() || !found->second.waiting) return {};
  Statement st;
  if (!parse_statement(*found->second.waiting, st).ok()) return {};
  return holders_in_the_way(id, locks_for(found->second, st));
}

// Whether session from waits, directly or through others that wait, for target.
bool DesignEngine::reaches(int64_t from, int64_t target, std::set<int64_t>& seen) const {
  // A session already visited is not walked again, which ends the search in a cycle that leaves
  // target out.
  if (!seen.insert(from).second) return false;
  for (int64_t next : waits_for(from)) {
    if (next == target || reaches(next, target, seen)) return true;
  }
  return false;
}

bool DesignEngine::blocked(int64_t id) const {
  std::set<int64_t> in_the_way = waits_for(id);
  for (int64_t holder : in_the_way) {
    std::set<int64_t> seen;
    if (reaches(holder, id, seen)) return false;  // a deadlock: its next try is refused
  }
  return !in_the_way.empty();
}

void DesignEngine::write(Session& session, const std::string& table, int64_t id,
                         std::optional<Value> value) {
  if (design_ != Design::NO_ISOLATION) {
    session.writes[table][id] = value;
    return;
  }
  std::vector<Version>& versions = tables_[table][id];
  // Recorded before the new version is appended, since it reads the old one; for a row without
  // history the empty value makes a rollback delete it.
  session.undo.push_back({table, id, versions.empty() ? std::nullopt : versions.back().value});
  versions.push_back({++clock_, value});
}

bool DesignEngine::commit(Session& session) {
  // Every row is checked before anything is applied, so a refusal leaves the tables untouched. A
  // deletion counts as well, since it is a version with a commit number. With a snapshot of 1, a
  // row last committed at 2 refuses the commit.
  if (design_ == Design::SNAPSHOT_FIRST_COMMITTER_WINS && session.snapshot) {
    for (const auto& [table, rows] : session.writes) {
      auto found = tables_.find(table);
      if (found == tables_.end()) continue;
      for (const auto& row : rows) {
        auto versions = found->second.find(row.first);
        if (versions != found->second.end() && !versions->second.empty() &&
            versions->second.back().commit > *session.snapshot) {
          return false;
        }
      }
    }
  }
  // One number for all rows of the transaction, so a snapshot sees either all or none of them.
  if (!session.writes.empty()) ++clock_;
  for (const auto& [table, rows] : session.writes) {
    auto found = tables_.find(table);
    if (found == tables_.end()) continue;  // dropped meanwhile
    for (const auto& [id, value] : rows) found->second[id].push_back({clock_, value});
  }
  return true;
}

void DesignEngine::rollback(int64_t id, Session& session) {
  // Newest first, so the oldest value ends up current: 10 changed to 11 and then 12 left 10 and 11
  // here, and the loop appends 11, then 10. The other designs leave this list empty; their writes
  // are dropped with the session state.
  for (auto undo = session.undo.rbegin(); undo != session.undo.rend(); ++undo) {
    auto found = tables_.find(undo->table);
    if (found != tables_.end()) found->second[undo->id].push_back({++clock_, undo->value});
  }
  end_transaction(id, session);
}

void DesignEngine::end_transaction(int64_t id, Session& session) {
  session = Session{};
  for (auto lock = locks_.begin(); lock != locks_.end();) {
    lock->second.erase(id);
    lock = lock->second.empty() ? locks_.erase(lock) : std::next(lock);
  }
}

}  // namespace designs
