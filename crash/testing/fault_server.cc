// crash-fault-server: a test-only server of the statement protocol on refserver's SQLite engine
// and loop, with one durability fault planted, so that the tests of conctest-crash can show that
// each of its findings is found:
//   crash-fault-server -s SOCKET -d FILE --fault early-ack   answers a commit OK before it runs
//   crash-fault-server -s SOCKET -d FILE --fault no-sync     never syncs (synchronous = OFF)
//   crash-fault-server -s SOCKET -d FILE --fault forget-old  at each start after the second,
//                                     deletes some rows that were there at the previous start
// It serves until SIGINT or SIGTERM; exit status 2 for a bad command line, 1 when it cannot start.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/option_reader.h"
#include "common/standard_descriptors.h"
#include "crash/testing/early_ack_session.h"
#include "crash/testing/forget_old.h"
#include "refserver/loop/listener.h"
#include "refserver/loop/server.h"
#include "refserver/loop/stop_signal.h"
#include "refserver/sqlite/database_file.h"
#include "refserver/sqlite/sqlite_session.h"

namespace {

using common::Status;

constexpr const char* PROGRAM = "crash-fault-server";

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
  return status;
}

struct FaultOptions {
  std::string socket_path;
  std::string database_path;
  bool early_ack = false;
  bool forget_old = false;
};

Status parse(const std::vector<std::string>& args, FaultOptions& options) {
  static constexpr common::OptionSpec SPECS[] = {
      {'s', "socket", true}, {'d', "database", true}, {0, "fault", true}};
  common::OptionReader reader(args, SPECS, false);
  common::ReadOption read;
  std::string fault;
  while (reader.next(read)) {
    if (read.kind == common::ReadOption::OPERAND) {
      return Status::failure("unexpected argument '" + read.value + "'");
    }
    if (read.name == "socket") options.socket_path = read.value;
    if (read.name == "database") options.database_path = read.value;
    if (read.name == "fault") fault = read.value;
  }
  if (!reader.status().ok()) return reader.status();
  if (options.socket_path.empty() || options.database_path.empty()) {
    return Status::failure("-s SOCKET and -d FILE are required");
  }
  if (fault != "early-ack" && fault != "no-sync" && fault != "forget-old") {
    return Status::failure("--fault must be early-ack, no-sync or forget-old");
  }
  options.early_ack = fault == "early-ack";
  options.forget_old = fault == "forget-old";
  return Status();
}

}  // namespace

int main(int argc, char** argv) {
  common::ensure_standard_descriptors();
  FaultOptions options;
  Status parsed = parse(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!parsed.ok()) return fail(parsed.message(), 2);
  const refserver::Durability durability = options.early_ack || options.forget_old
                                               ? refserver::Durability::FULL
                                               : refserver::Durability::NONE;
  refserver::raise_descriptor_limit();
  refserver::StopSignal stop_signal;
  Status installed = stop_signal.install();
  if (!installed.ok()) return fail(installed.message(), 1);
  Status prepared = refserver::prepare_database(options.database_path, durability);
  if (!prepared.ok()) return fail(prepared.message(), 1);
  if (options.forget_old) {
    Status forgot = crash_testing::forget_old_rows(options.database_path);
    if (!forgot.ok()) return fail(forgot.message(), 1);
  }
  refserver::Listener listener;
  Status opened = listener.open(options.socket_path, "", 0);
  if (!opened.ok()) return fail(opened.message(), 1);
  const std::string path = options.database_path;
  const bool early_ack = options.early_ack;
  refserver::Server server(
      listener,
      [path, early_ack, durability](std::unique_ptr<refserver::EngineSession>& session) -> Status {
        std::unique_ptr<refserver::SqliteSession> sqlite;
        Status status =
            refserver::SqliteSession::open(path, sqlite, refserver::MAX_STATEMENT_INSTRUCTIONS,
                                           refserver::MAX_STATEMENT_DURATION, durability);
        if (!status.ok()) return status;
        if (early_ack) {
          session = std::make_unique<crash_testing::EarlyAckSession>(std::move(sqlite));
        } else {
          session = std::move(sqlite);
        }
        return Status();
      },
      path);
  std::printf("%s: listening on %s (database %s)\n", PROGRAM, listener.address().c_str(),
              path.c_str());
  std::fflush(stdout);
  Status served = server.run(stop_signal.fd());
  if (!served.ok()) return fail(served.message(), 1);
  return 0;
}
