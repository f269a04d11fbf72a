// The start-up check of a connection string, and the time a connection may take to open.
#include "refserver/postgres/pg_conninfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refserver {
namespace {

// Compares whole messages, so libpq's exact wording counts. No PostgreSQL server is needed,
// because the check stops before any network use.
TEST(PgConninfoTest, RefusesWhatLibpqRefusesWhenItConnects) {
  struct ConninfoCase {
    const char* conninfo;
    std::string error;  // "" when accepted
  };
  // Port numbers are judged by check_ports: 70000 is above 65535 and 0 is below 1. Three ports for
  // two hosts pass it and become "0,0,0", which keeps their number, so libpq itself reports the
  // mismatch.
  const std::vector<ConninfoCase> cases = {
      {"", ""},
      {"dbname=postgres user=postgres", ""},
      {"host=/tmp/pg port=5433 sslmode=disable", ""},
      {"host=a,b port=1,2 target_session_attrs=read-write", ""},
      {"host=a,b port=5432", ""},
      {"postgresql://u@h1:1,h2:2/db?sslmode=prefer", ""},
      {"connect_timeout=5", ""},
      {"connect_timeout=0", ""},
      {"connect_timeout=' 7 '", ""},
      {"host", "missing \"=\" after \"host\" in connection info string"},
      {"sslmode=bogus", "invalid sslmode value: \"bogus\""},
      {"gssencmode=sometimes", "invalid gssencmode value: \"sometimes\""},
      {"channel_binding=maybe", "invalid channel_binding value: \"maybe\""},
      {"target_session_attrs=fast", "invalid target_session_attrs value: \"fast\""},
      {"ssl_min_protocol_version=TLSv9", "invalid ssl_min_protocol_version value: \"TLSv9\""},
      {"host=a,b port=1,2,3", "could not match 3 port numbers to 2 hosts"},
      {"port=abc", "invalid integer value \"abc\" for connection option \"port\""},
      {"port=70000", "invalid port number: \"70000\""},
      {"host=a,b port=5432,0", "invalid port number: \"0\""},
      {"connect_timeout=soon",
       "invalid integer value \"soon\" for connection option \"connect_timeout\""},
      {"service=no_such_service_here", "definition of service \"no_such_service_here\" not found"},
  };
  for (const ConninfoCase& c : cases) {
    const common::Status checked = check_pg_conninfo(c.conninfo);
    EXPECT_EQ(checked.ok(), c.error.empty()) << c.conninfo;
    // An accepted string must also leave the message empty.
    EXPECT_EQ(checked.message(), c.error) << c.conninfo;
  }
}

TEST(PgConninfoTest, ConnectTimeoutDefaultsToTenSecondsAndZeroIsNoLimit) {
  struct TimeoutCase {
    const char* value;
    bool valid;
    std::optional<std::chrono::seconds> limit;
  };
  // "-4" parses and, like "0", clears the limit. "3s" fails because strtol stops at the s, which
  // is not white space.
  const std::vector<TimeoutCase> cases = {
      {"", true, DEFAULT_CONNECT_TIMEOUT},
      {"3", true, std::chrono::seconds(3)},
      {" 12 ", true, std::chrono::seconds(12)},
      {"0", true, std::nullopt},
      {"-4", true, std::nullopt},
      {"3s", false, std::nullopt},
      {"soon", false, std::nullopt},
  };
  // The first case compares with the constant itself and would follow a change to it; this pins
  // the value.
  EXPECT_EQ(DEFAULT_CONNECT_TIMEOUT, std::chrono::seconds(10));
  for (const TimeoutCase& c : cases) {
    // No case expects 99, so a parse that succeeds without setting the limit fails the comparison,
    // also where no limit is expected.
    std::optional<std::chrono::seconds> limit = std::chrono::seconds(99);
    const common::Status parsed = parse_connect_timeout(c.value, limit);
    const std::string& error = parsed.message();
    EXPECT_EQ(parsed.ok(), c.valid) << c.value;
    if (c.valid) {
      EXPECT_EQ(limit, c.limit) << c.value;
    } else {
      // For refused values only the option's name in the message is checked, not the limit.
      EXPECT_NE(error.find("connect_timeout"), std::string::npos) << c.value;
    }
  }
}

}  // namespace
}  // namespace refserver
