/*
 * Turns two nested counters, district and order, into rows of three integers, using the record's
 * own fields as the loop variables.
 */
#include "generator/new_orders.h"

#include "generator/csv_line.h"
#include "generator/table_file.h"

namespace generator {

void NewOrders::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void NewOrders::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

void NewOrders::write_rows(LineBuffer& out, int32_t w_id, int first_d, int last_d) {
  no_w_id = w_id;
  for (no_d_id = first_d; no_d_id <= last_d; ++no_d_id) {
    // Both ends are inclusive: 3000 - 2101 + 1 = 900 rows a district.
    for (no_o_id = FIRST_NEW_ORDER; no_o_id <= ORDERS_PER_DISTRICT; ++no_o_id) {
      CsvLine line(out.line_start());
      line.field(no_o_id).field(no_d_id).field(no_w_id);
      out.line_end(line.finish());
    }
  }
}

}  // namespace generator
