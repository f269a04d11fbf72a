#pragma once
// The datagen program: its command line and its run, so that main stays a call.

namespace generator {

// The directory the tables are written to, relative to the working directory.
constexpr const char* TABLE_DATA_DIR = "../src/test/performance_test/table_data/";

// Runs datagen. "--help" or "--version" prints the usage or the version on standard output and
// writes nothing (0); a bad command line is one line on standard error (2). Otherwise the tables
// of the population the options name are written into TABLE_DATA_DIR (or --out's directory) on
// every available core (or -j's threads), with SIGXFSZ ignored so that a file size limit fails the
// write (EFBIG) and is reported like any other write failure. Without arguments: the population of
// 50 into TABLE_DATA_DIR. Returns the exit status.
int datagen_main(int argc, char** argv);

// The text that "--help" prints.
extern const char* const DATAGEN_USAGE;

}  // namespace generator
