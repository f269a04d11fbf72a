// A program outside the tree that uses the client library: a connection to a Unix socket path that
// does not exist (argv[1]) must come back as -1. Exits 0 when it does.
#include <dbclient/dbclient.h>

#include <cstdio>

static_assert(RESPONSE_BUFFER_SIZE == 8192, "the header's buffer size");

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: consumer missing_socket_path\n", stderr);
    return 2;
  }
  int fd = init_unix_sock(argv[1]);
  if (fd != -1) {
    std::fprintf(stderr, "consumer: init_unix_sock(%s) gave %d, not -1\n", argv[1], fd);
    disconnect(fd);
    return 1;
  }
  std::puts("consumer: init_unix_sock on a missing path gave -1");
  return 0;
}
