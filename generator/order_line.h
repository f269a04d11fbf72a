#pragma once
// OrderLine: the record and writer of order_line.csv, ten lines for every order.

#include <cstdint>
#include <memory>
#include <string>

#include "generator/clock.h"
#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class OrderLine {
 public:
  static constexpr const char* HEADER =
      "ol_o_id,ol_d_id,ol_w_id,ol_number,ol_i_id,ol_supply_w_id,ol_delivery_d,ol_quantity,"
      "ol_amount,ol_dist_info";

  OrderLine();

  int32_t ol_o_id;
  int32_t ol_d_id;
  int32_t ol_w_id;
  int32_t ol_number;
  int32_t ol_i_id;
  int32_t ol_supply_w_id;
  char ol_delivery_d[DATETIME_SIZE + 1];
  int32_t ol_quantity;
  float ol_amount;
  char ol_dist_info[25];
  std::unique_ptr<Clock> sys_clock;

  static constexpr int DIST_INFO_LENGTH = 24;  // of ol_dist_info

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the 300,000 rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Draws and formats the rows of districts first_d..last_d of warehouse w_id (25 draws a row).
  void write_rows(LineBuffer& out, int32_t w_id, int first_d = 1,
                  int last_d = DISTRICTS_PER_WAREHOUSE);
};

}  // namespace generator
