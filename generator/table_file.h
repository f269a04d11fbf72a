#pragma once
// The file protocol every table writer shares: the header truncates the file, then each call
// appends its rows through one bounded buffer.

#include <string>

#include "generator/output.h"
#include "generator/scale.h"

// Empties or creates the file at path and writes header and LF.
void write_header(const std::string& path, const char* header, OutputStatus& status);

// Reports on standard error that the table at path could not be written in full, and why.
void report_write_failure(const std::string& path, int errno_value);

// Opens path for appending and lets write_rows(LineBuffer&) fill it.
template <typename WriteRows>
void append_rows(const std::string& path, OutputStatus& status, WriteRows&& write_rows) {
  FileSink file(path, FileSink::Mode::kAppend, status);
  LineBuffer out(file);
  write_rows(out);
}

// generate_data_csv of a table written once per warehouse: the header, then warehouses 1 to 50.
template <typename Table>
void generate_per_warehouse(Table& table, const std::string& path, const char* header) {
  write_header(path, header, table.output_status);
  for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) table.write_data_into_file(path, w_id);
}
