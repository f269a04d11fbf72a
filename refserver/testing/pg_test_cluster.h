// Test-only: a private PostgreSQL cluster for tests: initdb into a temporary directory, started
// with pg_ctl on a Unix-domain socket in that directory only (no TCP), trust authentication;
// stopped and removed on destruction. When the tests run as root, the server programs run as the
// user `postgres`, which PostgreSQL requires.
//
//   PgTestCluster cluster;
//   if (!cluster.started()) GTEST_SKIP() << cluster.problem();  // or fail, see binaries_missing()
//   PgSession session(cluster.conninfo());
#pragma once

#include <string>
#include <vector>

#include "common/status.h"
#include "testsupport/temp_dir.h"

namespace test_support {

class PgTestCluster {
 public:
  // Initializes and starts the cluster. Looks for initdb and pg_ctl in $REFSERVER_PG_BIN, else
  // in the newest /usr/lib/postgresql/VERSION/bin. extra_options are more server options for
  // pg_ctl's -o ("-c deadlock_timeout=20ms").
  explicit PgTestCluster(const std::string& extra_options = "");
  ~PgTestCluster();
  PgTestCluster(const PgTestCluster&) = delete;
  PgTestCluster& operator=(const PgTestCluster&) = delete;

  bool started() const { return started_; }
  // True when the server programs (or the user postgres, as root) are not on this machine:
  // tests then skip with problem() as their message.
  bool binaries_missing() const { return binaries_missing_; }
  // Why the cluster is not running, with the programs' output when one of them failed.
  const std::string& problem() const { return problem_; }

  // A libpq connection string for the cluster's database `postgres`, as user postgres.
  std::string conninfo() const;
  // The directory of the cluster's socket (the `host` of conninfo()).
  const std::string& socket_dir() const { return dir_.path(); }
  // The process id of the running cluster's postmaster (from its postmaster.pid), or -1.
  int postmaster_pid() const;

 private:
  // Runs `argv` (as the user postgres when root) and waits for it; fails with "PROGRAM failed
  // (status N): " and its output when it does not exit 0.
  common::Status run(const std::vector<std::string>& argv) const;

  TempDir dir_;
  std::string bin_dir_;
  std::string data_dir_;
  int uid_ = -1;
  int gid_ = -1;
  bool started_ = false;
  bool binaries_missing_ = false;
  std::string problem_;
};

}  // namespace test_support
