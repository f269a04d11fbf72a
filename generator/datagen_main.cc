/*
 * Answers the two information options itself and hands every other command line to the parallel
 * run, whose result becomes the exit status.
 */
#include "generator/datagen_main.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/error_text.h"
#include "generator/parallel_run.h"

namespace generator {

const char* const DATAGEN_USAGE =
    "Usage: datagen\n"
    "       datagen --help | --version\n"
    "Writes the TPC-C population, nine CSV files of 3,199,254,414 bytes in all, into\n"
    "../src/test/performance_test/table_data/ relative to the working directory; that directory\n"
    "must exist. Arguments are ignored, except --help (this text) and --version.\n";

namespace {

// Prints text on standard output; a text that cannot be written there is an error like any other.
int print(const std::string& text) {
  // Standard output may be buffered, so a full device can go unnoticed by fputs and show only at
  // the flush; both results count.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "datagen: %s\n",
                 common::system_error("cannot write standard output").c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int datagen_main(int argc, char** argv) {
  // Whole arguments are compared, so "--versions" matches nothing and the tables are still
  // generated.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return print(DATAGEN_USAGE);
    if (std::strcmp(argv[i], "--version") == 0) {
      return print(std::string("datagen ") + DATAGEN_VERSION + "\n");
    }
  }
  // The default action of SIGXFSZ ends the process. The setting is process-wide, so it is made
  // before any table is written.
  signal(SIGXFSZ, SIG_IGN);
  return generate_all_tables_parallel(TABLE_DATA_DIR, available_cores());
}

}  // namespace generator
