#pragma once
// History: the record and writer of history.csv, one row per customer.

#include <cstdint>
#include <memory>
#include <string>

#include "generator/clock.h"
#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class History {
 public:
  static constexpr const char* HEADER =
      "h_c_id,h_c_d_id,h_c_w_id,h_d_id,h_w_id,h_date,h_amount,h_data";

  History();

  int32_t h_c_id;
  int32_t h_c_d_id;
  int32_t h_c_w_id;
  int32_t h_d_id;
  int32_t h_w_id;
  char h_date[DATETIME_SIZE + 1];
  float h_amount;
  char h_data[25];
  std::unique_ptr<Clock> sys_clock;

  static constexpr int DATA_LENGTH = 24;  // of h_data

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the 30,000 rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Draws and formats the rows of districts first_d..last_d of warehouse w_id (24 draws a row).
  void write_rows(LineBuffer& out, int32_t w_id, int first_d = 1,
                  int last_d = DISTRICTS_PER_WAREHOUSE);
};

}  // namespace generator
