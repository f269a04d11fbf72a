/*
 * Turns a command line into an exit status. The arguments are parsed first, so a refused one
 * returns 2 before a directory is made or a table begun, and help and version return as soon as
 * their text is printed. Otherwise the output directory is settled, then handed with a thread
 * count and the chosen population to generate_tables_parallel, whose result becomes the exit
 * status.
 */
#include "generator/datagen_main.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "generator/datagen_options.h"
#include "generator/parallel_run.h"

namespace generator {

const char* const DATAGEN_USAGE =
    "Usage: datagen [--warehouses N] [--part K/N] [--out DIR] [-j N]\n"
    "       datagen --help | --version\n"
    "Writes the TPC-C population as nine CSV files. Without options: the population of 50\n"
    "warehouses, 3,199,254,414 bytes in all, into ../src/test/performance_test/table_data/\n"
    "relative to the working directory; that directory must exist.\n"
    "\n"
    "  --warehouses N   the population of warehouses 1..N, 1 to 100000 (default 50): the same\n"
    "                   rows per warehouse, from the one sequence, as a run would make them\n"
    "                   with N warehouses\n"
    "  --part K/N       only the rows of the K-th of N equal ranges of warehouses, item.csv\n"
    "                   in part 1 only; the data lines of parts 1..N, joined in order, are\n"
    "                   those of the whole (date-time columns aside)\n"
    "  --out DIR        write the files into DIR, created when missing\n"
    "  -j N, --jobs N   N worker threads (default: every core the process may run on)\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Exit status: 0 every file written; 1 a file or the directory could not be written;\n"
    "2 bad command line.\n";

namespace {

// Prints text on standard output; a text that cannot be written there is an error like any other.
int print(const std::string& text) {
  // The flush brings out errors that buffering hides: fputs may only fill the buffer, so on a full
  // device the text could be lost while the program still returned 0.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "datagen: %s\n",
                 common::system_error("cannot write standard output").c_str());
    return 1;
  }
  return 0;
}

// Creates directory and its missing parents (mode 0777 less the umask). Fails with one line.
common::Status make_directories(const std::string& directory) {
  // Creates each prefix that ends before a slash or at the end of the name, parents first: "a/b"
  // makes "a", then "a/b". Starting at 1 keeps a leading slash from giving an empty prefix.
  for (size_t end = 1; end <= directory.size(); ++end) {
    if (end < directory.size() && directory[end] != '/') continue;
    std::string prefix = directory.substr(0, end);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return common::Status::failure(common::system_error("cannot create " + prefix));
    }
  }
  // mkdir reports EEXIST for a plain file of that name too, so only this check tells whether a
  // directory is really there.
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return common::Status::failure("cannot create " + directory + ": not a directory");
  }
  return common::Status();
}

}  // namespace

int datagen_main(int argc, char** argv) {
  DatagenOptions options;
  common::Status parsed =
      parse_datagen_options(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!parsed.ok()) {
    std::fprintf(stderr, "datagen: %s (see datagen --help)\n", parsed.message().c_str());
    return 2;
  }
  if (options.command == DatagenCommand::HELP) return print(DATAGEN_USAGE);
  if (options.command == DatagenCommand::VERSION) {
    return print(std::string("datagen ") + DATAGEN_VERSION + "\n");
  }
  signal(SIGXFSZ, SIG_IGN);
  std::string directory = TABLE_DATA_DIR;
  if (!options.out_dir.empty()) {
    common::Status made = make_directories(options.out_dir);
    if (!made.ok()) {
      std::fprintf(stderr, "datagen: %s\n", made.message().c_str());
      return 1;
    }
    // Brought to the form of TABLE_DATA_DIR, which ends in a slash. back() is valid because
    // out_dir is not empty here.
    directory = options.out_dir;
    if (directory.back() != '/') directory += '/';
  }
  int threads = options.jobs > 0 ? options.jobs : available_cores();
  return generate_tables_parallel(directory, threads, options.population());
}

}  // namespace generator
