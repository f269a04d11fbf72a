// Statements per second of one client running `select 1` against the same PostgreSQL cluster two
// ways, in alternating rounds: through refserver --postgres (the statement protocol over its
// socket) and as a plain libpq loop (PQexec, and PQexecParams, the extended protocol refserver
// uses). Prints each round and the medians; a yardstick, not a test.
//
// Usage: pg_select_bench REFSERVER_SOCKET CONNINFO [STATEMENTS_PER_ROUND] [ROUNDS]
#include <libpq-fe.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds the bare text without the NUL that ends a statement on refserver's socket; refserver_round
// adds it, while libpq takes the C string as it is.
constexpr const char* STATEMENT = "select 1";

// Exits without closing the socket or the libpq connection, leaving both to the end of the
// process; callers rely on it not returning and go on without an else.
[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "pg_select_bench: %s\n", message.c_str());
  std::exit(1);
}

// Converts to seconds in floating point, so that part seconds count: 20000 statements in 0.5 s
// give 40000.
double per_second(long count, Clock::duration elapsed) {
  return static_cast<double>(count) / std::chrono::duration<double>(elapsed).count();
}

int connect_unix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The test is >= so that at least one zero byte of the cleared address stays behind the path;
  // the memcpy below copies no NUL of its own.
  if (path.size() >= sizeof(address.sun_path)) die("socket path too long: " + path);
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    die(common::system_error("cannot connect to " + path));
  }
  return fd;
}

// One statement and its reply at a time, as a protocol client does.
double refserver_round(int fd, long statements) {
  // Adding a char keeps the NUL as a counted byte, so size() is 9 and the send below carries it.
  static const std::string WIRE = std::string(STATEMENT) + '\0';
  static const std::string EXPECTED = "?column?\n1\n";
  char reply[8192];
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < statements; ++i) {
    if (send(fd, WIRE.data(), WIRE.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(WIRE.size())) {
      die("send to refserver failed");
    }
    // One receive must bring exactly the 11 expected bytes. An error reply, a close (0) or a
    // failure (-1) ends the program and cannot count as a fast statement.
    const ssize_t got = recv(fd, reply, sizeof(reply), 0);
    if (got != static_cast<ssize_t>(EXPECTED.size()) ||
        std::memcmp(reply, EXPECTED.data(), EXPECTED.size()) != 0) {
      die("unexpected reply from refserver");
    }
  }
  return per_second(statements, Clock::now() - start);
}

double libpq_round(PGconn* conn, long statements, bool extended) {
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < statements; ++i) {
    PGresult* result = extended
                           ? PQexecParams(conn, STATEMENT, 0, nullptr, nullptr, nullptr, nullptr, 0)
                           : PQexec(conn, STATEMENT);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) die(PQerrorMessage(conn));
    // The caller owns each result, so without this the memory in use would grow with every
    // statement of the round.
    PQclear(result);
  }
  return per_second(statements, Clock::now() - start);
}

// Sorts its own copy, so the caller keeps the rounds in order. An even count gives the upper
// middle value: of 4, index 2, the third smallest. The list must not be empty, which main ensures
// by refusing rounds below 1.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    die("usage: pg_select_bench REFSERVER_SOCKET CONNINFO [STATEMENTS_PER_ROUND] [ROUNDS]");
  }
  // atol gives 0 for text that is not a number, so the check for positive values below also
  // catches that.
  const long statements = argc > 3 ? std::atol(argv[3]) : 20000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  if (statements <= 0 || rounds <= 0) die("statements and rounds must be positive");

  const int fd = connect_unix(argv[1]);
  PGconn* conn = PQconnectdb(argv[2]);
  if (PQstatus(conn) != CONNECTION_OK) die(PQerrorMessage(conn));
  // A tenth of a round, 2001 statements for the default 20000; the 1 added keeps it above zero for
  // rounds under ten. The rates returned are dropped.
  refserver_round(fd, statements / 10 + 1);  // warm both up
  libpq_round(conn, statements / 10 + 1, true);

  std::vector<double> via_refserver, simple, extended;
  for (int round = 1; round <= rounds; ++round) {
    // The three ways run back to back within a round, so a slow drift in the machine's load
    // touches all three medians.
    via_refserver.push_back(refserver_round(fd, statements));
    simple.push_back(libpq_round(conn, statements, false));
    extended.push_back(libpq_round(conn, statements, true));
    std::printf("round %d: refserver %.0f/s, libpq PQexec %.0f/s, libpq PQexecParams %.0f/s\n",
                round, via_refserver.back(), simple.back(), extended.back());
  }
  const double refserver_median = median(via_refserver);
  const double simple_median = median(simple);
  const double extended_median = median(extended);
  // Time per statement is the inverse of the rate, so libpq's rate goes on top: 40000/s against
  // refserver's 20000/s prints 2.00 times as long.
  std::printf(
      "median statements/s of `%s`, one client, %ld a round: refserver --postgres %.0f; "
      "libpq PQexec %.0f (refserver takes %.2f times as long a statement); libpq PQexecParams "
      "%.0f (%.2f times)\n",
      STATEMENT, statements, refserver_median, simple_median, simple_median / refserver_median,
      extended_median, extended_median / refserver_median);
  PQfinish(conn);
  close(fd);
  return 0;
}
