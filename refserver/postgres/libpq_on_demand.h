// libpq opened when the PostgreSQL engine first needs it, not when refserver starts, so that the
// SQLite path loads none of libpq's two dozen shared libraries (a few milliseconds of every
// start). Only the engine's part of libpq is covered: libpq_on_demand.cc defines each function the
// engine calls, forwarding it into the library, which it opens with dlopen on the first call. A
// libpq function the engine starts to use must be added there; until it is, linking fails.
#pragma once

#include "common/status.h"

namespace refserver {

// Opens libpq and looks up every function the engine calls, once per process; later calls return
// the first outcome. Fails with one line, "cannot load libpq.so.5: " and the loader's message or
// "it has no function NAME", when the library or one of its functions cannot be found; the program
// prints that line and exits. Safe to call from several threads.
//
// Every entry point of the engine (pg_session_factory's sessions, check_pg_conninfo,
// PgFreshDatabase::create) returns this failure before it calls into libpq, so the forwarding
// functions are reached only once the library is loaded; a forwarding function called otherwise is
// a bug of the caller and aborts.
common::Status load_libpq();

// Opens the shared library `file` as libpq would be and looks up the same functions, then closes
// it: the outcome and the line load_libpq would give for that file, for tests of its failures.
common::Status try_libpq_file(const char* file);

}  // namespace refserver
