#pragma once
// The datagen program: its command line and its run, so that main stays a call.

namespace generator {

// The directory the tables are written to, relative to the working directory.
constexpr const char* TABLE_DATA_DIR = "../src/test/performance_test/table_data/";

// Runs datagen. Arguments are ignored, with two exceptions: when one of them is "--help" or
// "--version" (the first of these wins), the usage or the version goes to standard output, nothing
// is written, and the result is 0. Otherwise the nine tables are written into TABLE_DATA_DIR on
// every available core, with SIGXFSZ ignored so that a file size limit fails the write (EFBIG)
// and is reported like any other write failure. Returns the exit status.
int datagen_main(int argc, char** argv);

// The text that "--help" prints.
extern const char* const DATAGEN_USAGE;

}  // namespace generator
