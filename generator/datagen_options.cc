/*
 * Reads the arguments from left to right into a DatagenOptions and stops at the first one refused.
 * The option reader splits them by the OPTIONS table, and store_value checks each value before
 * keeping it. Help and version end the reading at once, though a bad argument ahead of them still
 * fails. The one check that needs two options waits until all are read, so their order does not
 * matter.
 */
#include "generator/datagen_options.h"

#include <optional>

#include "common/option_reader.h"

namespace generator {

namespace {

// An option added here with a value also needs its own branch in store_value, whose final else
// treats whatever name is left as jobs.
constexpr common::OptionSpec OPTIONS[] = {
    {0, "warehouses", true}, {0, "part", true},  {0, "out", true},
    {'j', "jobs", true},     {0, "help", false}, {0, "version", false},
};

// The most worker threads -j takes.
constexpr int MAX_JOBS = 1024;

// Reads "K/N" with 1 <= K <= N.
bool read_part(const std::string& text, int& part, int& parts) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  // "0/2" fails on the range, "3/2" only on the comparison below. part and parts are written only
  // once both numbers are accepted.
  std::optional<uint64_t> k = common::parse_decimal(text.substr(0, slash), 1, MAX_WAREHOUSES);
  std::optional<uint64_t> n = common::parse_decimal(text.substr(slash + 1), 1, MAX_WAREHOUSES);
  if (!k || !n || *k > *n) return false;
  part = static_cast<int>(*k);
  parts = static_cast<int>(*n);
  return true;
}

common::Status store_value(const std::string& name, const std::string& value,
                           DatagenOptions& options) {
  // name is the long name even when the letter was typed, so "-j 0" is answered with "--jobs takes
  // a number from 1 to 1024, not '0'".
  auto bad = [&](const std::string& what) {
    return common::Status::failure("--" + name + " takes " + what + ", not '" + value + "'");
  };
  if (name == "warehouses") {
    std::optional<uint64_t> n = common::parse_decimal(value, 1, MAX_WAREHOUSES);
    if (!n) return bad("a number from 1 to " + std::to_string(MAX_WAREHOUSES));
    options.warehouses = static_cast<int>(*n);
  } else if (name == "part") {
    if (!read_part(value, options.part, options.parts)) return bad("K/N with 1 <= K <= N");
  } else if (name == "out") {
    if (value.empty()) return common::Status::failure("empty --out directory");
    options.out_dir = value;
  } else {
    std::optional<uint64_t> n = common::parse_decimal(value, 1, MAX_JOBS);
    if (!n) return bad("a number from 1 to " + std::to_string(MAX_JOBS));
    options.jobs = static_cast<int>(*n);
  }
  return common::Status();
}

}  // namespace

Population DatagenOptions::population() const { return part_of(warehouses, part, parts); }

common::Status parse_datagen_options(const std::vector<std::string>& args,
                                     DatagenOptions& options) {
  common::OptionReader reader(args, OPTIONS, false);
  common::ReadOption read;
  while (reader.next(read)) {
    if (read.kind == common::ReadOption::OPERAND) {
      return common::Status::failure("unexpected operand '" + read.value + "'");
    }
    if (read.name == "help" || read.name == "version") {
      options.command = read.name == "help" ? DatagenCommand::HELP : DatagenCommand::VERSION;
      return common::Status();
    }
    common::Status stored = store_value(read.name, read.value, options);
    if (!stored.ok()) return stored;
  }
  // The loop ends on a reader error as well as at the end of the arguments; the status tells the
  // two apart.
  if (!reader.status().ok()) return reader.status();
  if (options.parts > options.warehouses) {
    return common::Status::failure("--part " + std::to_string(options.part) + "/" +
                                   std::to_string(options.parts) + " has more parts than the " +
                                   std::to_string(options.warehouses) + " warehouses");
  }
  return common::Status();
}

}  // namespace generator
