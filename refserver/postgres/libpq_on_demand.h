// libpq opened when the PostgreSQL engine first needs it, not when refserver starts, so that the
// SQLite path loads none of libpq's two dozen shared libraries (a few milliseconds of every
// start). Only the engine's part of libpq is covered: libpq_on_demand.cc defines each function the
// engine calls, forwarding it into the library, which it opens with dlopen on the first call. A
// libpq function the engine starts to use must be added there; until it is, linking fails.
#pragma once

#include "common/status.h"

namespace refserver {

// Opens libpq and looks up every function the engine calls, once per process; later calls return
// the first outcome. Fails with one line (the library and the loader's message) when the library
// or one of its functions cannot be found. The forwarding functions
// call it on their first use and end the process with that line when it fails, so a program calls
// it first and reports the failure itself. Safe to call from several threads.
common::Status load_libpq();

}  // namespace refserver
