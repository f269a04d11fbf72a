#pragma once
// The client side of the statement protocol: open a connection to the server over a Unix-domain
// socket or TCP, send one statement as NUL-terminated text, receive its one reply into a buffer of
// RESPONSE_BUFFER_SIZE bytes, play a script of statements, and disconnect.
//
// A connection is a plain socket descriptor that belongs to the caller until it is passed to
// disconnect; the library keeps no state. Failures are reported on standard error (a closed
// connection on standard output); a connection that cannot be opened through connect_database or a
// statement that cannot be written ends the process with exit status 1.

#include <string>

// Size of every response buffer; a reply of up to RESPONSE_BUFFER_SIZE - 1 bytes reads as
// NUL-terminated text, a reply that fills the buffer leaves no NUL.
constexpr int RESPONSE_BUFFER_SIZE = 8192;

// Connects to the Unix-domain stream socket at unix_socket_path. Returns the connection, or -1
// after printing why on standard error. A path of 108 bytes or more does not fit the address and is
// refused (ENAMETOOLONG) rather than cut.
int init_unix_sock(const char* unix_socket_path);

// Connects over TCP to the first IPv4 address of server_host (a name or a dotted address) on the
// low 16 bits of server_port. Returns the connection, or -1 after printing why on standard error.
int init_tcp_sock(const char* server_host, int server_port);

// Connects over the Unix-domain socket if unix_socket_path is not null (host and port then play no
// part), else over TCP. Never returns a failure: the process ends with exit status 1 instead.
int connect_database(const char* unix_socket_path, const char* server_host, int server_port);

// Closes the connection; the result is not examined.
void disconnect(int fd);

// Sends sql and its NUL in full (continuing after short writes and EINTR; a failed write prints
// "Send Error" and ends the process with status 1), zeroes all RESPONSE_BUFFER_SIZE bytes of
// response, and receives once into it (a receive interrupted by a signal before any byte arrived is
// made again). Returns the receive count: > 0 bytes of reply, 0 when the server has closed the
// connection ("Connection has been closed" on standard output), < 0 when the receive failed
// (reported on standard error). At most one statement is outstanding per connection.
//
// Whether a server's close is seen by the send or by the receive is the transport's decision: over
// a Unix-domain socket the next send to a connection the server has closed fails (the "Send Error"
// exit); over TCP that send succeeds and the receive then finds the close (0) or the reset (< 0).
int send_recv_sql(int fd, const std::string& sql, char* response);

// send_recv_sql with a response buffer of its own whose content is thrown away.
int send_sql(int fd, const std::string& sql);

// Sends each line of the script at script_path (without its LF; a CR before it stays) as one
// statement, each after the reply to the one before, and stops at the end of the file or at the
// first receive that returns 0 or less. A script that cannot be opened sends nothing. The
// connection stays open and the caller's.
void start_test(int fd, std::string script_path);
