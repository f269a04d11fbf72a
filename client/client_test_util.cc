#include "client/client_test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "client/dbclient.h"

namespace {

std::vector<std::string>& temp_files() {
  static std::vector<std::string> files;
  // Registered once, on the first call and after files is constructed; exit work runs in reverse
  // order, so the handler still finds the list alive.
  static bool registered = [] {
    atexit([] {
      for (const std::string& path : temp_files()) unlink(path.c_str());
    });
    return true;
  }();
  (void)registered;
  return files;
}

}  // namespace

void remove_at_exit(const std::string& path) { temp_files().push_back(path); }

void ClientTest::start_unix(const testserver::ServerScript& script) {
  std::string path = testserver::unique_socket_path("client");
  remove_at_exit(path);  // a death test's child leaves without stopping its server
  ASSERT_TRUE(server_.start_unix(path, script).ok()) << server_.error();
}

void ClientTest::start_tcp(const testserver::ServerScript& script) {
  ASSERT_TRUE(server_.start_tcp(0, script).ok()) << server_.error();
}

int ClientTest::connect() {
  if (!server_.unix_path().empty()) {
    return connect_database(server_.unix_path().c_str(), "127.0.0.1", 0);
  }
  return connect_database(nullptr, "127.0.0.1", server_.port());
}

bool all_zero(const char* buffer, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (buffer[i] != 0) return false;
  }
  return true;
}
