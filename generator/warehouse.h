#pragma once
// Warehouse: the record and writer of warehouse.csv, one row per warehouse.

#include <cstdint>
#include <string>

#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class Warehouse {
 public:
  static constexpr const char* HEADER =
      "w_id,w_name,w_street_1,w_street_2,w_city,w_state,w_zip,w_tax,w_ytd";

  int32_t w_id;
  char w_name[11];
  char w_street_1[21];
  char w_street_2[21];
  char w_city[21];
  char w_state[3];
  char w_zip[10];
  float w_tax;
  float w_ytd;

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then all rows.
  void generate_data_csv(std::string path);
  // Appends the rows of warehouses 1 to 50.
  void write_data_into_file(std::string path);
  // Draws and formats the rows of warehouses first_w to last_w (84 draws a row).
  void write_rows(LineBuffer& out, int first_w = 1, int last_w = WAREHOUSES);
};

}  // namespace generator
