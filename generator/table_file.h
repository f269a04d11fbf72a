#pragma once
// TableFile: one table's output file and the first failure met writing it. Both runs write their
// tables through it: the sequential run opens the file for each unit of work (the header, then each
// warehouse's rows, appended), the parallel run once, writing each block at its place.

#include <atomic>
#include <cstdint>
#include <string>

#include "generator/output.h"
#include "generator/scale.h"

namespace generator {

// The first failure wins: it is kept, and from then on nothing is opened or written, so a table
// stops being written at its first failure. write_at, fail, ok and error may be called from
// several threads at once; the other calls from one thread at a time.
class TableFile : public ByteSink {
 public:
  TableFile() = default;
  ~TableFile() override;  // close()
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // Empties or creates the file at path and writes header and LF; the file stays open.
  void create(const std::string& path, const char* header);
  // Opens the file at path for appending.
  void open_for_append(const std::string& path);
  // Asks the file system to allocate size bytes for the open file now, leaving its size as it is:
  // a file written by many threads then grows without finding room for every block as it comes,
  // which holds up the writes into one file. Only a hint: a file system that cannot is left to
  // allocate as the writes come. What the writes do not fill is given back by close().
  void reserve(int64_t size);
  // Closes the open file, if any, giving back room reserved beyond its end; a failed close is a
  // failure.
  void close();

  // Appends at the end of the open file.
  void write(const char* data, size_t size) override;
  // Writes at row_offset bytes past the header line written by create.
  void write_at(const char* data, size_t size, int64_t row_offset);

  // Records errno_value unless a failure is already kept.
  void fail(int errno_value);
  bool ok() const { return error_.load() == 0; }
  int error() const { return error_.load(); }
  // The path last given to create or open_for_append.
  const std::string& path() const { return path_; }

  // Reports a kept failure on standard error, as "datagen: cannot write PATH: <error text>".
  // Returns ok().
  bool report() const;

 private:
  void open(const std::string& path, int mode_flags);

  std::string path_;
  int fd_ = -1;
  int64_t header_size_ = 0;
  bool reserved_ = false;
  std::atomic<int> error_{0};
};

// The header step of generate_data_csv: opens the file at path, truncating, writes header and LF,
// and closes it.
inline void write_header(TableFile& file, const std::string& path, const char* header) {
  file.create(path, header);
  file.close();
}

// The sequential run's unit of work: opens file at path for appending, lets
// write_rows(LineBuffer&) fill it, and closes it.
template <typename WriteRows>
void append_rows(const std::string& path, TableFile& file, WriteRows&& write_rows) {
  file.open_for_append(path);
  {
    LineBuffer out(file);
    write_rows(out);
  }
  file.close();
}

// generate_data_csv of a table written once per warehouse: the header (the file is opened,
// truncated, headed and closed), then warehouses 1 to 50, each appended by its own call.
template <typename Writer>
void generate_per_warehouse(Writer& table, const std::string& path, const char* header) {
  write_header(table.output_file, path, header);
  for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) table.write_data_into_file(path, w_id);
}

}  // namespace generator
