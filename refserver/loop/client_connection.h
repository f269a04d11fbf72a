// One accepted client: its socket, the statements it sent, its engine session and the replies
// that still have to go out.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "refserver/loop/engine_session.h"
#include "serverio/statement_reader.h"
#include "serverio/unique_fd.h"

namespace refserver {

// While this many reply bytes wait to be sent, the connection runs no further statement and
// reads no more input, so a client that does not read cannot make the server hoard memory.
constexpr std::size_t MAX_PENDING_OUTPUT = 64 * 1024;

// Longest statement the server runs; a longer one is read to its NUL, dropped and answered
// with an error.
constexpr std::size_t MAX_STATEMENT_BYTES = 1 << 20;

class ClientConnection {
 public:
  // Takes the connected non-blocking socket `fd` and `session`. A null `session` (one that could
  // not be opened) makes every statement answer
  // "ERROR: no database session for this connection: <session_error>".
  ClientConnection(serverio::UniqueFd fd, std::unique_ptr<EngineSession> session,
                   std::string session_error = "");
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  int fd() const { return fd_.get(); }

  // Reads what the socket has now into the statement reader. Returns false when the socket
  // failed; an orderly end of input is kept, so that finished() can become true.
  bool receive(char* scratch, std::size_t scratch_size);

  // Runs the oldest complete statement received, if there is one and fewer than
  // MAX_PENDING_OUTPUT bytes wait and the session is ready, then queues its reply and sends what
  // the socket takes; a statement the engine runs on is in flight until resume_engine() gets its
  // reply. One statement per call, so that the event loop can give every connection its turn in
  // between.
  // Returns false when the socket failed.
  bool run_next_statement();

  // True while run_next_statement would run a statement now.
  bool has_runnable_statement() const {
    return reader_.has_ready() && pending_output() < MAX_PENDING_OUTPUT && !in_flight_ &&
           (!session_ || session_->ready());
  }

  // The engine's descriptor and events to poll for this client; -1 when it needs none.
  int engine_fd() const { return session_ && !session_->ready() ? session_->wait_fd() : -1; }
  short engine_events() const { return session_ ? session_->wait_events() : 0; }
  // When the engine must be resumed even without events (see EngineSession::wait_deadline).
  std::optional<std::chrono::steady_clock::time_point> engine_deadline() const {
    if (!session_ || session_->ready()) return std::nullopt;
    return session_->wait_deadline();
  }

  // Advances the session after its descriptor reported events or its deadline passed; queues and
  // sends the reply of a
  // statement that finished (the statements behind it run in later turns). Returns false when
  // the socket failed.
  bool resume_engine();

  // Asks the engine to stop this client's statement in flight, if any (before closing).
  void cancel_statement() {
    if (session_) session_->cancel();
  }

  // Sends as much queued output as the socket takes without blocking. Returns false when the
  // socket failed (for instance, the client has gone).
  bool flush();

  // While a statement is in flight, input is read only until a next statement is complete, so
  // a client that sends on while it waits cannot make the server hoard its statements.
  bool wants_input() const {
    return !input_ended_ && pending_output() < MAX_PENDING_OUTPUT &&
           !(in_flight_ && reader_.has_ready());
  }
  bool wants_output() const { return pending_output() > 0; }

  // True once the client has stopped sending and every statement it sent was answered and
  // sent (none is in flight); the connection can then be closed.
  bool finished() const;

 private:
  std::size_t pending_output() const { return output_.size() - output_sent_; }

  serverio::UniqueFd fd_;  // declared first, so that the session ends before the socket closes
  std::unique_ptr<EngineSession> session_;
  std::string session_error_;
  serverio::StatementReader reader_{MAX_STATEMENT_BYTES};
  std::string output_;
  std::size_t output_sent_ = 0;
  bool input_ended_ = false;
  bool in_flight_ = false;  // the session runs a statement whose reply has not come yet
};

}  // namespace refserver
