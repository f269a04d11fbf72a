#pragma once
// ServerLoop is the body of a TestServer's thread: one poll loop over the listening socket, the
// wake pipe and every accepted connection, which reads statements, records them in a
// ServerRecord and sends the replies a ServerScript asks for.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "serverio/statement_reader.h"
#include "serverio/unique_fd.h"
#include "testserver/server_record.h"
#include "testserver/stand_in_server.h"

namespace testserver {

class ServerLoop {
 public:
  // script and record must outlive the loop; the script must not change while it runs. The loop
  // owns listen_fd and every connection it accepts, and closes them all before run() returns;
  // wake_fd is the read end of the server's wake pipe and stays the server's.
  ServerLoop(const ServerScript& script, ServerRecord& record, serverio::UniqueFd listen_fd,
             int wake_fd)
      : script_(script), record_(record), listen_fd_(std::move(listen_fd)), wake_fd_(wake_fd) {}

  // Serves until a byte arrives on the wake pipe.
  void run();

 private:
  // One queued output step: bytes to send, or the end of the connection.
  struct Output {
    std::string bytes;
    int pause_ms = 0;  // wait this long after the step before it is done
    bool is_close = false;
    Hangup how = Hangup::AFTER_REPLY;
  };
  // A named lock of the lock mode: its holder's connection number (0: free) and the connections
  // waiting for it, in the order they asked.
  struct Lock {
    int holder = 0;
    std::deque<int> waiters;
  };
  struct Connection {
    serverio::UniqueFd fd;  // empty once the connection is closed
    int number = 0;
    int count = 0;                     // statements read so far
    serverio::StatementReader reader;  // frames the bytes read into statements
    bool closing = false;              // a close is queued: do not read again
    bool resetting = false;  // the queued close is a reset; the last NUL read stays unread
    int64_t read_ready = 0;  // slow reader: not read before this time (microseconds)
    std::deque<Output> out;
    size_t out_offset = 0;  // bytes of out.front() already sent
    int64_t out_ready = 0;  // out.front() not started before this time (microseconds)
    // Lock mode: the statement waiting for a lock (empty when none waits) and the statements read
    // after it, answered once it has the lock.
    std::string blocked_on;
    std::string blocked_text;
    const CloseRule* blocked_rule = nullptr;  // the close rule that fires once it is answered
    std::deque<std::string> held;
  };

  void accept_all();
  void read_from(Connection& c, bool drain);
  void handle_statement(Connection& c, const std::string& text);
  void finish_statement(Connection& c, const std::string& text, const CloseRule* rule);
  bool answer_probe(Connection& c, const std::string& text);
  void release_locks(int number);
  void grant(const std::string& lock_name);
  Connection* find_connection(int number);
  void queue(Connection& c, Output output);
  void send_due_outputs();
  bool send_front(Connection& c);
  void write_to(Connection& c);
  void run_due_closes(Connection& c);
  void close_connection(Connection& c, bool reset);
  int poll_timeout_ms(int64_t now) const;

  const ServerScript& script_;
  ServerRecord& record_;
  serverio::UniqueFd listen_fd_;
  int wake_fd_;
  std::vector<Connection> connections_;
  std::map<std::string, Lock> locks_;
  bool stopping_ = false;     // closing everything: no lock is handed on
  std::vector<int> due_now_;  // connections whose first output became due at once, in order
};

}  // namespace testserver
