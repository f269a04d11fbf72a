// Decides which statements a client may not run because they would change the set-up that the
// server shares among all clients: the database file, its journal, its locking, the files the
// server's user can reach. It judges the engine's authorizer requests one by one.
#pragma once

#include <string>

namespace refserver {

// Returns why the authorizer request (`action`, `first`, `second`), as SQLite passes them to an
// authorizer callback (either may be null), is refused, as a phrase for the reply
// "ERROR: not allowed on this server: <phrase>"; an empty string when it is allowed.
// `preparing` tells a request made while a client's statement is compiled from one the engine
// makes while running it (VACUUM attaches its target database then).
//
// Refused: ATTACH and DETACH written by a client, VACUUM INTO (an attach of a named file at run
// time); running `pragma wal_checkpoint`; setting a pragma that changes the file, its journal,
// its locking or the whole process (journal_mode, locking_mode, wal_autocheckpoint,
// journal_size_limit, page_size, auto_vacuum, encoding, schema_version, writable_schema,
// soft_heap_limit, hard_heap_limit, temp_store_directory, data_store_directory). Reading those
// pragmas, and every per-connection pragma, stays allowed.
std::string setup_refusal(int action, const char* first, const char* second, bool preparing);

}  // namespace refserver
