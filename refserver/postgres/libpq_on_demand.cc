/*
 * Defines libpq's functions under their own names as thin forwarders, so that the engine calls
 * them as usual while the real library is opened at run time. One macro list of names drives both
 * the table of function pointers and the loop that fills it with dlsym. The first use, through
 * load_libpq or a forwarder, opens the library and keeps the outcome, good or bad, in a single
 * static that later calls read. Callers check load_libpq first, because a forwarder has no way to
 * report a failed load and ends the process.
 */
#include "refserver/postgres/libpq_on_demand.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/result.h"

namespace refserver {
namespace {

// The library by its run-time name: libpq's interface version 5 is the one this code is built for.
constexpr const char* LIBPQ_FILE = "libpq.so.5";

// Every libpq function the engine calls.
#define LIBPQ_FUNCTIONS(X) \
  X(PQcancel)              \
  X(PQclear)               \
  X(PQcmdStatus)           \
  X(PQconnectdb)           \
  X(PQconnectPoll)         \
  X(PQconnectStart)        \
  X(PQconnectStartParams)  \
  X(PQconninfo)            \
  X(PQconninfoFree)        \
  X(PQconninfoParse)       \
  X(PQconsumeInput)        \
  X(PQerrorMessage)        \
  X(PQexec)                \
  X(PQfinish)              \
  X(PQflush)               \
  X(PQfname)               \
  X(PQfreeCancel)          \
  X(PQfreemem)             \
  X(PQftype)               \
  X(PQgetCancel)           \
  X(PQgetCopyData)         \
  X(PQgetisnull)           \
  X(PQgetlength)           \
  X(PQgetResult)           \
  X(PQgetvalue)            \
  X(PQisBusy)              \
  X(PQnfields)             \
  X(PQnotifies)            \
  X(PQntuples)             \
  X(PQputCopyEnd)          \
  X(PQreset)               \
  X(PQresultErrorField)    \
  X(PQresultErrorMessage)  \
  X(PQresultStatus)        \
  X(PQsendQueryParams)     \
  X(PQsetnonblocking)      \
  X(PQsetNoticeProcessor)  \
  X(PQsetSingleRowMode)    \
  X(PQsocket)              \
  X(PQstatus)

// The library's functions, looked up once.
struct Libpq {
// The leading :: is needed because the member has the same name as the function. decltype takes
// only the type from libpq-fe.h and does not evaluate the name, so this creates no link-time need
// for libpq.
#define LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
  // A forwarder below compiles only if its name is in the list, since it calls the member made
  // here.
  LIBPQ_FUNCTIONS(LIBPQ_POINTER)
#undef LIBPQ_POINTER
};

// Opens file and looks up every function of Libpq in it; the library is returned open with them
// (the handle in library), or closed with the line that says what is missing.
common::Result<Libpq> load(const char* file, void*& library) {
  // RTLD_NOW makes unresolved symbols fail here, where the failure can be reported, instead of at
  // some later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
  // afterwards.
  library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror may return null, and adding a null pointer to a std::string is undefined, hence the
    // empty fallback below.
    const char* message = dlerror();
    return common::Status::failure(std::string("cannot load ") + file + ": " +
                                   (message ? message : ""));
  }
  Libpq functions;
// Looking up through the handle finds the library's function, not the forwarder of the same name
// in this program. The first name missing, in list order, ends the load: libc.so.6 opens but lacks
// PQcancel, giving "cannot load libc.so.6: it has no function PQcancel". Clearing the handle after
// dlclose tells the caller there is nothing left to close.
#define LIBPQ_LOOK_UP(name)                                                    \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (functions.name == nullptr) {                                             \
    dlclose(library);                                                          \
    library = nullptr;                                                         \
    return common::Status::failure(std::string("cannot load ") + file +        \
                                   ": it has no function " #name);             \
  }
  LIBPQ_FUNCTIONS(LIBPQ_LOOK_UP)
#undef LIBPQ_LOOK_UP
  return functions;
}

// libpq, opened on the first call and kept open for the life of the process.
const common::Result<Libpq>& loaded() {
  // A local static is initialised once even when several threads arrive together; the others wait
  // for it. A failure is kept as well, so the load is not tried again.
  static const common::Result<Libpq> once = [] {
    // The handle is dropped without dlclose on success, which keeps the function pointers valid.
    void* library = nullptr;
    return load(LIBPQ_FILE, library);
  }();
  return once;
}

// The functions, for the forwarding definitions below. They are reached only after load_libpq
// succeeded (see libpq_on_demand.h); reaching them otherwise is a bug, and aborts.
const Libpq& libpq() {
  const common::Result<Libpq>& state = loaded();
  if (!state.ok()) {
    std::fprintf(stderr, "refserver: libpq called although it could not be loaded: %s\n",
                 state.status().message().c_str());
    std::abort();
  }
  return *state;
}

}  // namespace

common::Status load_libpq() { return loaded().status(); }

// Does not touch the outcome kept by loaded(). If the file is already open as libpq, dlclose only
// gives back this call's reference, so the pointers in use stay valid.
common::Status try_libpq_file(const char* file) {
  void* library = nullptr;
  common::Result<Libpq> tried = load(file, library);
  // Null when load failed, as it has then closed whatever it opened. After this close the pointers
  // in the result must not be called; only its status is used.
  if (library != nullptr) dlclose(library);
  return tried.status();
}

}  // namespace refserver

// The engine's libpq functions, each with the signature libpq-fe.h declares (a mismatch does not
// compile), forwarding into the library.
using refserver::libpq;

// The call goes to the pointer member, not back to this function. The earlier declaration in
// libpq-fe.h gives these definitions C linkage, so they carry the plain names that the engine's
// calls link to.
int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize) {
  return libpq().PQcancel(cancel, errbuf, errbufsize);
}
void PQclear(PGresult* res) { libpq().PQclear(res); }
char* PQcmdStatus(PGresult* res) { return libpq().PQcmdStatus(res); }
PostgresPollingStatusType PQconnectPoll(PGconn* conn) { return libpq().PQconnectPoll(conn); }
PGconn* PQconnectStart(const char* conninfo) { return libpq().PQconnectStart(conninfo); }
void PQconninfoFree(PQconninfoOption* options) { libpq().PQconninfoFree(options); }
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  return libpq().PQconninfoParse(conninfo, errmsg);
}
int PQconsumeInput(PGconn* conn) { return libpq().PQconsumeInput(conn); }
char* PQerrorMessage(const PGconn* conn) { return libpq().PQerrorMessage(conn); }
void PQfinish(PGconn* conn) { libpq().PQfinish(conn); }
int PQflush(PGconn* conn) { return libpq().PQflush(conn); }
char* PQfname(const PGresult* res, int field_num) { return libpq().PQfname(res, field_num); }
void PQfreeCancel(PGcancel* cancel) { libpq().PQfreeCancel(cancel); }
void PQfreemem(void* ptr) { libpq().PQfreemem(ptr); }
Oid PQftype(const PGresult* res, int field_num) { return libpq().PQftype(res, field_num); }
PGcancel* PQgetCancel(PGconn* conn) { return libpq().PQgetCancel(conn); }
int PQgetCopyData(PGconn* conn, char** buffer, int async) {
  return libpq().PQgetCopyData(conn, buffer, async);
}
PGresult* PQgetResult(PGconn* conn) { return libpq().PQgetResult(conn); }
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
  return libpq().PQgetisnull(res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
  return libpq().PQgetlength(res, tup_num, field_num);
}
// The text belongs to the result and must be copied before PQclear.
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
  return libpq().PQgetvalue(res, tup_num, field_num);
}
int PQisBusy(PGconn* conn) { return libpq().PQisBusy(conn); }
int PQnfields(const PGresult* res) { return libpq().PQnfields(res); }
int PQntuples(const PGresult* res) { return libpq().PQntuples(res); }
int PQputCopyEnd(PGconn* conn, const char* errormsg) {
  return libpq().PQputCopyEnd(conn, errormsg);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
  return libpq().PQresultErrorField(res, fieldcode);
}
char* PQresultErrorMessage(const PGresult* res) { return libpq().PQresultErrorMessage(res); }
ExecStatusType PQresultStatus(const PGresult* res) { return libpq().PQresultStatus(res); }
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths,
                      const int* paramFormats, int resultFormat) {
  return libpq().PQsendQueryParams(conn, command, nParams, paramTypes, paramValues, paramLengths,
                                   paramFormats, resultFormat);
}
// The library calls proc directly with arg, not through this file, so both must stay valid while
// the connection can raise notices.
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  return libpq().PQsetNoticeProcessor(conn, proc, arg);
}
int PQsetSingleRowMode(PGconn* conn) { return libpq().PQsetSingleRowMode(conn); }
int PQsetnonblocking(PGconn* conn, int arg) { return libpq().PQsetnonblocking(conn, arg); }
int PQsocket(const PGconn* conn) { return libpq().PQsocket(conn); }
ConnStatusType PQstatus(const PGconn* conn) { return libpq().PQstatus(conn); }
PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values,
                             int expand_dbname) {
  return libpq().PQconnectStartParams(keywords, values, expand_dbname);
}
// Blocks until the connection is open or has failed, unlike PQconnectStart with PQconnectPoll.
PGconn* PQconnectdb(const char* conninfo) { return libpq().PQconnectdb(conninfo); }
PQconninfoOption* PQconninfo(PGconn* conn) { return libpq().PQconninfo(conn); }
PGresult* PQexec(PGconn* conn, const char* query) { return libpq().PQexec(conn, query); }
PGnotify* PQnotifies(PGconn* conn) { return libpq().PQnotifies(conn); }
void PQreset(PGconn* conn) { libpq().PQreset(conn); }
