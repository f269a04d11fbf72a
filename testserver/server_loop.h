#pragma once
// ServerLoop is the body of a TestServer's thread: one poll loop over the listening socket, the
// wake pipe and every accepted connection, which reads statements, records them in the server's
// Record and sends the replies its ServerScript asks for.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "testserver/test_server.h"

namespace testserver {

class ServerLoop {
 public:
  // The loop owns listen_fd and every connection it accepts and closes them all before run()
  // returns; wake_fd is the read end of the server's wake pipe and stays the server's.
  ServerLoop(TestServer& server, int listen_fd, int wake_fd)
      : server_(server), script_(server.script_), listen_fd_(listen_fd), wake_fd_(wake_fd) {}

  // Serves until a byte arrives on the wake pipe.
  void run();

 private:
  // One queued output step: bytes to send, or the end of the connection.
  struct Output {
    std::string bytes;
    int pause_ms = 0;  // wait this long after the step before it is done
    bool is_close = false;
    Hangup how = Hangup::kAfterReply;
  };
  struct Connection {
    int fd = -1;
    int number = 0;
    int count = 0;           // statements read so far
    std::string partial;     // bytes of a statement whose NUL has not arrived yet
    bool closing = false;    // a close is queued: do not read again
    bool resetting = false;  // the queued close is a reset; the last NUL read stays unread
    int64_t read_ready = 0;  // slow reader: not read before this time
    std::deque<Output> out;
    size_t out_offset = 0;  // bytes of out.front() already sent
    int64_t out_ready = 0;  // out.front() not started before this time
  };

  void accept_all();
  void read_from(Connection& c, bool drain);
  void handle_statement(Connection& c, const std::string& text);
  void queue(Connection& c, Output output);
  void write_to(Connection& c);
  void run_due_closes(Connection& c);
  void close_connection(Connection& c, bool reset);
  int poll_timeout_ms(int64_t now) const;

  TestServer& server_;
  const ServerScript& script_;
  int listen_fd_;
  int wake_fd_;
  std::vector<Connection> connections_;
};

}  // namespace testserver
