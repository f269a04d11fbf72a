#pragma once
// NewOrders: the record and writer of new_orders.csv, the undelivered orders 2101 to 3000 of
// every district. Draws nothing.

#include <cstdint>
#include <string>

#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class NewOrders {
 public:
  static constexpr const char* HEADER = "no_o_id,no_d_id,no_w_id";

  int32_t no_o_id;
  int32_t no_d_id;
  int32_t no_w_id;

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the 9,000 rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Formats the rows of districts first_d..last_d of warehouse w_id.
  void write_rows(LineBuffer& out, int32_t w_id, int first_d = 1,
                  int last_d = DISTRICTS_PER_WAREHOUSE);
};

}  // namespace generator
