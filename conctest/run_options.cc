/*
 * Turns option values into the wait, the give-up limit and the blocked probe. The probe_statements
 * overload taking a reader passes an option not given as null, which the other overload tells
 * apart from an empty text.
 */
#include "conctest/run_options.h"

#include <algorithm>

namespace conctest {

common::Status read_wait_ms(const std::string& text, int64_t& wait_ms) {
  return common::read_wait_ms(text, MAX_WAIT_MS, wait_ms);
}

int64_t give_up_limit_ms(int64_t wait_ms) {
  // A wait of 50 gives 1000, so the floor of 2000 applies; a wait of 500 gives 10000.
  return wait_ms < 0 ? -1 : std::max<int64_t>(20 * wait_ms, 2000);
}

common::Status probe_statements(const char* session_id, const char* blocked, int64_t wait_ms,
                                BlockedProbeStatements& probe) {
  if (blocked == nullptr)
    return common::Status::failure("--session-id is used with --blocked only");
  if (wait_ms < 0)
    return common::Status::failure("--blocked needs -w MS (the give-up limit comes from it)");
  if (std::string(blocked) == "postgres") {
    probe = postgres_blocked_probe();
  } else if (session_id == nullptr) {
    return common::Status::failure(
        "--blocked STATEMENT needs --session-id STATEMENT (or use --blocked postgres)");
  } else {
    probe.blocked = blocked;
  }
  // Comes after the preset is copied, so that a given session id statement replaces the preset's.
  if (session_id != nullptr) probe.session_id = session_id;
  if (probe.blocked.empty() || probe.session_id.empty()) {
    return common::Status::failure(
        "--session-id and --blocked take a statement, not an empty text");
  }
  return {};
}

common::Status probe_statements(const common::OptionReader& reader, const std::string& session_id,
                                const std::string& blocked, int64_t wait_ms,
                                BlockedProbeStatements& probe) {
  const bool session_id_given = reader.given("session-id"), blocked_given = reader.given("blocked");
  if (!session_id_given && !blocked_given) return {};
  // Drops whatever probe held before, because the overload called below may set its fields one by
  // one.
  probe = {};
  return probe_statements(session_id_given ? session_id.c_str() : nullptr,
                          blocked_given ? blocked.c_str() : nullptr, wait_ms, probe);
}

}  // namespace conctest
