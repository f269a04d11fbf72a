#pragma once
// Test-only: a refserver (SQLite) on a thread of the test with a small population loaded by tpcc's
// own load, and a client session on it.
//
//   tpcc::LoadedServer server;            // one warehouse, the default subset
//   ASSERT_TRUE(server.ok()) << server.error();
//   EXPECT_EQ(server.value("select count(*) from item"), "1000");

#include <memory>
#include <string>

#include "refserver/testing/server_thread.h"
#include "testsupport/temp_dir.h"
#include "tpcc/session.h"
#include "tpcc/testing/test_population.h"

namespace tpcc {

class LoadedServer {
 public:
  explicit LoadedServer(const PopulationShape& shape = {}, bool load = true);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  dbclient::ServerAddress address() const;
  const std::string& data_dir() const { return data_dir_; }
  const std::string& database_path() const { return server_.database_path(); }

  // A new session on the server; fails the test when it cannot connect.
  std::unique_ptr<Session> connect();
  // The first field of the first row of query's reply, or the reply itself when it is no result.
  std::string value(const std::string& query);
  // The rows of query, one line per row with fields joined by '|'.
  std::string rows(const std::string& query);

  const ReplyRules& rules() const { return rules_; }
  const ReplyReader& reader() const { return *reader_; }

 private:
  test_support::TempDir dir_;
  std::string data_dir_;
  test_support::ServerThread server_;
  ReplyRules rules_;
  std::unique_ptr<ReplyReader> reader_ = make_refserver_reader();
  std::unique_ptr<Session> probe_;
  std::string error_;
};

}  // namespace tpcc
