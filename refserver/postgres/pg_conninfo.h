// What refserver checks and reads of a libpq connection string before it connects: the check at
// start-up, and the time a connection may take to open.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"

namespace refserver {

// How long a PostgreSQL connection may take to open when the connection string (and the
// environment libpq reads) sets no connect_timeout.
constexpr std::chrono::seconds DEFAULT_CONNECT_TIMEOUT{10};

// Succeeds when libpq accepts `conninfo` and every option value in it, as it does when it starts
// a connection (sslmode, gssencmode, target_session_attrs, host and port lists, a service name,
// ...), with connect_timeout and the port numbers checked as libpq reads them. Otherwise fails
// with libpq's message on one line. Opens no connection: nothing is sent anywhere.
common::Status check_pg_conninfo(const std::string& conninfo);

// Reads a connect_timeout value as libpq does: an integer number of seconds with white space
// around it. Sets `limit` to DEFAULT_CONNECT_TIMEOUT for an empty value, to nothing (no limit)
// for zero or less, else to the value. Fails with libpq's message for a value that is not an
// integer.
common::Status parse_connect_timeout(std::string_view value,
                                     std::optional<std::chrono::seconds>& limit);

}  // namespace refserver
