/*
 * Produces the item rows, which belong to no warehouse, so the file is one header followed by one
 * run of rows.
 */
#include "generator/item.h"

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/table_file.h"

namespace generator {

void Item::generate_data_csv(std::string path) {
  // The header goes first because the rows are appended to the same path.
  write_header(output_file, path, HEADER);
  write_data_into_file(path);
}

void Item::write_data_into_file(std::string path) {
  append_rows(path, output_file, [this](LineBuffer& out) { write_rows(out); });
}

void Item::write_rows(LineBuffer& out, int first_i, int last_i) {
  for (i_id = first_i; i_id <= last_i; ++i_id) {
    // The draws run 1, 24, 2 and 50, 77 a row; their order decides the content, so a new random
    // field would shift all later rows.
    i_im_id = RandomGenerator::generate_random_int(1, 10000);
    RandomGenerator::generate_random_str(i_name, NAME_LENGTH);
    i_price = RandomGenerator::generate_random_float(100, 1000);
    RandomGenerator::generate_random_str(i_data, DATA_LENGTH);

    CsvLine line(out.line_start());
    line.field(i_id)
        .field(i_im_id)
        .field(i_name, NAME_LENGTH)
        .field(i_price)
        .field(i_data, DATA_LENGTH);
    out.line_end(line.finish());
  }
}

}  // namespace generator
