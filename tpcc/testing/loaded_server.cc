/*
 * Fills a test server with a small population and lets tests query it. The constructor writes the
 * files and, when asked, loads them through the server's socket, keeping the reason of a failed
 * write or load in error_. value and rows share one session, opened by whichever is called first.
 */
#include "tpcc/testing/loaded_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "tpcc/loader.h"

namespace tpcc {

LoadedServer::LoadedServer(const PopulationShape& shape, bool load) {
  data_dir_ = dir_.file("data");
  mkdir(data_dir_.c_str(), 0700);
  common::Status written = write_population(data_dir_, shape);
  if (!written.ok()) {
    error_ = written.message();
    return;
  }
  if (!load) return;
  LoadOptions options;
  options.address = address();
  options.data_dir = data_dir_;
  options.jobs = 2;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  common::Status loaded = run_load(options, rules_, quiet);
  if (!loaded.ok()) error_ = loaded.message();
  std::fclose(quiet);
}

dbclient::ServerAddress LoadedServer::address() const {
  dbclient::ServerAddress address;
  address.unix_socket_path = server_.socket_path();
  return address;
}

std::unique_ptr<Session> LoadedServer::connect() {
  auto session = std::make_unique<Session>(rules_, *reader_);
  common::Status opened = session->open(address());
  // EXPECT rather than ASSERT, which works only in functions returning void; the caller gets the
  // session even when opening failed.
  EXPECT_TRUE(opened.ok()) << opened.message();
  return session;
}

std::string LoadedServer::value(const std::string& query) {
  if (!probe_) probe_ = connect();
  common::Result<std::vector<Row>> rows = probe_->query(query);
  // An error reply becomes the value, so a failed comparison shows it.
  if (!rows.ok()) return rows.status().message();
  if (rows->empty() || (*rows)[0].empty()) return "(no row)";
  return (*rows)[0][0];
}

std::string LoadedServer::rows(const std::string& query) {
  if (!probe_) probe_ = connect();
  common::Result<std::vector<Row>> rows = probe_->query(query);
  if (!rows.ok()) return rows.status().message();
  std::string text;
  for (const Row& row : *rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
    text += "\n";
  }
  return text;
}

}  // namespace tpcc
