/*
 * Writes the warehouse table as CSV: the header goes first, then the rows are appended through a
 * LineBuffer, with the object's own fields holding the row being made.
 */
#include "generator/warehouse.h"

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/scale.h"
#include "generator/table_file.h"
#include "generator/tax.h"

namespace generator {

void Warehouse::generate_data_csv(std::string path) {
  write_header(output_file, path, HEADER);
  write_data_into_file(path);
}

void Warehouse::write_data_into_file(std::string path) {
  append_rows(path, output_file, [this](LineBuffer& out) { write_rows(out); });
}

void Warehouse::write_rows(LineBuffer& out, int first_w, int last_w) {
  w_ytd = 3000.5f;
  for (w_id = first_w; w_id <= last_w; ++w_id) {
    // Name, address and tax are drawn in this order; swapping the calls would give the same seed
    // other rows. The fields below must follow the order of HEADER.
    RandomGenerator::generate_random_str(w_name, 10);
    RandomGenerator::generate_randome_address(w_street_1, w_street_2, w_city, w_state, w_zip);
    w_tax = draw_tax();
    CsvLine line(out.line_start());
    line.field(w_id).field(w_name).field(w_street_1).field(w_street_2).field(w_city);
    line.field(w_state).field(w_zip).field(w_tax).field(w_ytd);
    out.line_end(line.finish());
  }
}

}  // namespace generator
