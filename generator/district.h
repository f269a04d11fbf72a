#pragma once
// District: the record and writer of district.csv, ten rows per warehouse.

#include <cstdint>
#include <string>

#include "generator/table_file.h"

namespace generator {

class District {
 public:
  static constexpr const char* HEADER =
      "d_id,d_w_id,d_name,d_street_1,d_street_2,d_city,d_state,d_zip,d_tax,d_ytd,d_next_o_id";

  int32_t d_id;
  int32_t d_w_id;
  char d_name[11];
  char d_street_1[21];
  char d_street_2[21];
  char d_city[21];
  char d_state[3];
  char d_zip[10];
  float d_tax;
  float d_ytd;
  int32_t d_next_o_id;

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the ten rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Draws and formats the ten rows of warehouse w_id (84 draws a row).
  void write_rows(LineBuffer& out, int32_t w_id);
};

}  // namespace generator
