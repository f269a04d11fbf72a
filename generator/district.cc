/*
 * Produces the district rows by drawing the random fields into the object's own members and
 * formatting one CSV line from them. The members are overwritten row after row, so one object
 * serves one thread at a time. Rows depend on where the random sequence stands when write_rows is
 * called.
 */
#include "generator/district.h"

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/scale.h"
#include "generator/table_file.h"
#include "generator/tax.h"

namespace generator {

void District::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void District::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

void District::write_rows(LineBuffer& out, int32_t w_id) {
  d_w_id = w_id;
  d_ytd = 3000.5f;
  d_next_o_id = 3001;
  for (d_id = 1; d_id <= DISTRICTS_PER_WAREHOUSE; ++d_id) {
    // The draw order is fixed: name 10, address 73, tax 1. Swapping these calls keeps the count of
    // 84 but changes the content.
    RandomGenerator::generate_random_str(d_name, 10);
    RandomGenerator::generate_randome_address(d_street_1, d_street_2, d_city, d_state, d_zip);
    d_tax = draw_tax();
    CsvLine line(out.line_start());
    line.field(d_id).field(d_w_id).field(d_name).field(d_street_1).field(d_street_2);
    line.field(d_city).field(d_state).field(d_zip).field(d_tax).field(d_ytd).field(d_next_o_id);
    out.line_end(line.finish());
  }
}

}  // namespace generator
