#pragma once
// Orders: the record and writer of orders.csv, 3,000 orders in each district, each placed by a
// different customer of the district.

#include <cstdint>
#include <memory>
#include <string>

#include "generator/clock.h"
#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class Orders {
 public:
  static constexpr const char* HEADER =
      "o_id,o_d_id,o_w_id,o_c_id,o_entry_d,o_carrier_id,o_ol_cnt,o_all_local";

  Orders();

  int32_t o_id;
  int32_t o_d_id;
  int32_t o_w_id;
  int32_t o_c_id;
  char o_entry_d[DATETIME_SIZE + 1];
  int32_t o_carrier_id;
  int32_t o_ol_cnt;
  int32_t o_all_local;
  std::unique_ptr<Clock> sys_clock;

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the 30,000 rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Draws and formats the rows of districts first_d..last_d of warehouse w_id (5,100 draws a
  // district: 3,000 for the customer permutation, one carrier for each delivered order).
  void write_rows(LineBuffer& out, int32_t w_id, int first_d = 1,
                  int last_d = DISTRICTS_PER_WAREHOUSE);
};

}  // namespace generator
