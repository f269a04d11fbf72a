/*
 * Hands out servers behind one interface, so that a caller uses an address and drops the lease
 * without knowing whether a process stands behind it. Whether the source holds a command decides
 * this anew on each lease. A started process belongs to its lease object and ends with it, and the
 * per-permutation observer relies on that by holding one lease at a time.
 */
#include "judge/server_source.h"

#include "launch/server_process.h"

namespace judge {

namespace {

// Holds a copy of the address, so the lease stays valid without its source, and its end leaves the
// server running.
class FixedServer : public LeasedServer {
 public:
  explicit FixedServer(const dbclient::ServerAddress& address) : address_(address) {}
  const dbclient::ServerAddress& address() const override { return address_; }

 private:
  dbclient::ServerAddress address_;
};

// How many lines of each of a fresh server's outputs a failure shows.
constexpr size_t SERVER_OUTPUT_LINES = 5;

// The ends of what the stopped server wrote, on one line; "" when it wrote nothing.
std::string output_end(const launch::ServerProcess& server) {
  std::string tail = server.output_tail(SERVER_OUTPUT_LINES, false);
  while (!tail.empty() && tail.back() == '\n') tail.pop_back();
  // Joins the lines so that the failure stays one line: "a\nb\n" has lost its last newline above
  // and becomes " (a / b)".
  std::string line;
  for (char c : tail) {
    if (c == '\n') {
      line += " / ";
    } else {
      line += c;
    }
  }
  return line.empty() ? "" : " (" + line + ")";
}

// Ties the process to the lease. After a failed start, stop runs in start() and once more in the
// destructor, so it has to bear a second call.
class FreshServer : public LeasedServer {
 public:
  FreshServer(launch::ServerRegistry& registry, const std::string& prefix, int stop_grace_ms)
      : process_(registry, prefix), stop_grace_ms_(stop_grace_ms) {}
  ~FreshServer() override { process_.stop(stop_grace_ms_); }

  // Starts the server and waits until its socket accepts connections.
  common::Status start(const std::string& command, int ready_timeout_ms) {
    common::Status started = process_.start(command);
    if (started.ok()) started = process_.wait_until_ready(ready_timeout_ms);
    if (!started.ok()) {
      // Stopped before output_end() reads the output, so that the message can include what the
      // server wrote while ending.
      process_.stop(stop_grace_ms_);
      return common::Status::failure("conctest: the server did not start: " + started.message() +
                                     output_end(process_));
    }
    address_.unix_socket_path = process_.socket_path();
    return common::Status();
  }
  const dbclient::ServerAddress& address() const override { return address_; }

 private:
  launch::ServerProcess process_;
  int stop_grace_ms_;
  dbclient::ServerAddress address_;
};

}  // namespace

// command_ stays empty, which is what sends lease() down the fixed branch, where the null
// registry_ is not touched.
ServerSource ServerSource::fixed(const dbclient::ServerAddress& address) {
  ServerSource source;
  source.address_ = address;
  return source;
}

ServerSource ServerSource::from_command(const std::string& command,
                                        launch::ServerRegistry& registry,
                                        const std::string& directory_prefix) {
  ServerSource source;
  source.command_ = command;
  source.registry_ = &registry;
  source.directory_prefix_ = directory_prefix;
  return source;
}

common::Status ServerSource::lease(std::unique_ptr<LeasedServer>& server) const {
  // Ends the caller's earlier lease before a new server starts, and leaves null behind if the
  // start fails.
  server.reset();
  if (command_.empty()) {
    server = std::make_unique<FixedServer>(address_);
    return common::Status();
  }
  // Kept in a local until it has started; on failure it is destroyed on return and the caller does
  // not see it.
  auto fresh = std::make_unique<FreshServer>(*registry_, directory_prefix_, stop_grace_ms);
  common::Status started = fresh->start(command_, ready_timeout_ms);
  if (started.ok()) server = std::move(fresh);
  return started;
}

// The address is copied out, but a fresh server behind it lives only as long as server_ holds the
// lease.
common::Status PermutationServers::permutation_starts(size_t, dbclient::ServerAddress& address) {
  common::Status leased = source_.lease(server_);
  if (!leased.ok()) return leased;
  address = server_->address();
  return common::Status();
}

std::vector<std::string> PermutationServers::permutation_ended(size_t) {
  server_.reset();
  return {};
}

}  // namespace judge
