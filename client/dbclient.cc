// Connections to the server and the statement/reply exchange.

#include "client/dbclient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int init_unix_sock(const char* unix_socket_path) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  // A longer path would be cut to fit sun_path and could name a different socket.
  if (std::strlen(unix_socket_path) >= sizeof address.sun_path) {
    fprintf(stderr, "failed to connect to server. unix socket path '%s'. error %s",
            unix_socket_path, strerror(ENAMETOOLONG));
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    fprintf(stderr, "failed to create unix socket. %s", strerror(errno));
    return -1;
  }
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", unix_socket_path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    int error = errno;
    fprintf(stderr, "failed to connect to server. unix socket path '%s'. error %s",
            address.sun_path, strerror(error));
    close(fd);
    return -1;
  }
  return fd;
}

int init_tcp_sock(const char* server_host, int server_port) {
  hostent* host = gethostbyname(server_host);
  if (host == nullptr) {
    // errno says nothing about a failed lookup; the resolver keeps its own error.
    int error = h_errno;
    fprintf(stderr, "gethostbyname failed. errmsg=%d:%s\n", error, hstrerror(error));
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd == -1) {
    int error = errno;
    fprintf(stderr, "create socket error. errmsg=%d:%s\n", error, strerror(error));
    return -1;
  }
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server_port));  // the low 16 bits
  std::memcpy(&address.sin_addr, host->h_addr_list[0], sizeof address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == -1) {
    int error = errno;
    fprintf(stderr, "Failed to connect. errmsg=%d:%s\n", error, strerror(error));
    close(fd);
    return -1;
  }
  return fd;
}

int connect_database(const char* unix_socket_path, const char* server_host, int server_port) {
  int fd = unix_socket_path != nullptr ? init_unix_sock(unix_socket_path)
                                       : init_tcp_sock(server_host, server_port);
  if (fd < 0) exit(1);  // the connect function has said why
  return fd;
}

void disconnect(int fd) { close(fd); }

// Writes all of sql and its NUL. MSG_NOSIGNAL turns a write to a connection the server has closed
// into EPIPE instead of a silent death by SIGPIPE.
static void send_statement(int fd, const std::string& sql) {
  const char* next = sql.c_str();
  size_t left = sql.size() + 1;
  while (left > 0) {
    ssize_t written = send(fd, next, left, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fprintf(stderr, "Send Error %d: %s\n", error, strerror(error));
      exit(1);
    }
    next += written;
    left -= written;
  }
}

int send_recv_sql(int fd, const std::string& sql, char* response) {
  send_statement(fd, sql);
  std::memset(response, 0, RESPONSE_BUFFER_SIZE);
  // A signal that interrupts the wait is not the reply: receive again, as the write does.
  int count;
  do {
    count = recv(fd, response, RESPONSE_BUFFER_SIZE, 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    fprintf(stderr, "Connection was broken: %s\n", strerror(errno));
  } else if (count == 0) {
    puts("Connection has been closed");
  }
  return count;
}

int send_sql(int fd, const std::string& sql) {
  char response[RESPONSE_BUFFER_SIZE];
  return send_recv_sql(fd, sql, response);
}
