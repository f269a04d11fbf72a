#pragma once
// Item: the record and writer of item.csv, the 100,000 items.

#include <cstdint>
#include <string>

#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class Item {
 public:
  static constexpr const char* HEADER = "i_id,i_im_id,i_name,i_price,i_data";

  int32_t i_id;
  int32_t i_im_id;
  char i_name[25];
  float i_price;
  char i_data[51];

  static constexpr int NAME_LENGTH = 24;  // of i_name
  static constexpr int DATA_LENGTH = 50;  // of i_data

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then all rows.
  void generate_data_csv(std::string path);
  // Appends the rows of items 1 to 100,000.
  void write_data_into_file(std::string path);
  // Draws and formats the rows of items first_i..last_i (77 draws a row).
  void write_rows(LineBuffer& out, int first_i = 1, int last_i = ITEMS);
};

}  // namespace generator
