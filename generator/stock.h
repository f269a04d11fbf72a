#pragma once
// Stock: the record and writer of stock.csv, every item in every warehouse.

#include <cstdint>
#include <string>

#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class Stock {
 public:
  static constexpr const char* HEADER =
      "s_i_id,s_w_id,s_quantity,s_dist_01,s_dist_02,s_dist_03,s_dist_04,s_dist_05,s_dist_06,"
      "s_dist_07,s_dist_08,s_dist_09,"
      "s_dist_10,s_ytd,s_order_cnt,s_remote_cnt,s_data";

  int32_t s_i_id;
  int32_t s_w_id;
  int32_t s_quantity;
  char s_dist_01[25];
  char s_dist_02[25];
  char s_dist_03[25];
  char s_dist_04[25];
  char s_dist_05[25];
  char s_dist_06[25];
  char s_dist_07[25];
  char s_dist_08[25];
  char s_dist_09[25];
  char s_dist_10[25];
  float s_ytd;
  int32_t s_order_cnt;
  int32_t s_remote_cnt;
  char s_data[51];

  static constexpr int DIST_LENGTH = 24;  // of each s_dist_NN
  static constexpr int DATA_LENGTH = 50;  // of s_data

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the 100,000 rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Draws and formats the rows of items first_i..last_i of warehouse w_id (291 draws a row).
  void write_rows(LineBuffer& out, int32_t w_id, int first_i = 1, int last_i = ITEMS);
};

}  // namespace generator
