/*
 * Walks districts, orders and line numbers in nested loops, filling the record's fields for each
 * row and then formatting them into the caller's line buffer. The item and the district text come
 * from the calling thread's random sequence, so the loop order decides which values each row
 * receives.
 */
#include "generator/order_line.h"

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/table_file.h"

namespace generator {

OrderLine::OrderLine() : sys_clock(new SystemClock) {}

void OrderLine::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void OrderLine::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

void OrderLine::write_rows(LineBuffer& out, int32_t w_id, int first_d, int last_d) {
  ol_w_id = w_id;
  for (ol_d_id = first_d; ol_d_id <= last_d; ++ol_d_id) {
    for (ol_o_id = 1; ol_o_id <= ORDERS_PER_DISTRICT; ++ol_o_id) {
      for (ol_number = 1; ol_number <= LINES_PER_ORDER; ++ol_number) {
        // This draw must stay ahead of the 24 for ol_dist_info: swapping them keeps the count at
        // 25 but changes both values.
        ol_i_id = RandomGenerator::generate_random_int(1, ITEMS);
        ol_supply_w_id = w_id;
        sys_clock->getDateTimestamp(ol_delivery_d);
        ol_quantity = 5;
        ol_amount = 0.5f;
        RandomGenerator::generate_random_str(ol_dist_info, DIST_INFO_LENGTH);

        CsvLine line(out.line_start());
        line.field(ol_o_id).field(ol_d_id).field(ol_w_id).field(ol_number).field(ol_i_id);
        line.field(ol_supply_w_id)
            .field(ol_delivery_d, DATETIME_SIZE)
            .field(ol_quantity)
            .field(ol_amount);
        line.field(ol_dist_info, DIST_INFO_LENGTH);
        out.line_end(line.finish());
      }
    }
  }
}

}  // namespace generator
