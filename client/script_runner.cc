// The statement script runner: one statement per line, each sent after the previous reply.

#include <fstream>
#include <string>

#include "client/dbclient.h"

void start_test(int fd, std::string script_path) {
  std::ifstream script(script_path);
  char response[RESPONSE_BUFFER_SIZE];
  std::string line;
  while (std::getline(script, line)) {
    if (send_recv_sql(fd, line, response) <= 0) break;  // the exchange has reported why
  }
}
