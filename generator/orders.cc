/*
 * Builds the order rows of a warehouse one district at a time: first a shuffled list of customer
 * numbers, then one row per order that takes the next customer from it. Both steps use the calling
 * thread's random sequence, so their order fixes the content.
 */
#include "generator/orders.h"

#include <utility>

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/table_file.h"

namespace generator {

Orders::Orders() : sys_clock(new SystemClock) {}

void Orders::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void Orders::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

void Orders::write_rows(LineBuffer& out, int32_t w_id, int first_d, int last_d) {
  o_w_id = w_id;
  int32_t customers[CUSTOMERS_PER_DISTRICT];
  for (o_d_id = first_d; o_d_id <= last_d; ++o_d_id) {
    // Every position swaps with a partner drawn from the whole array.
    for (int p = 0; p < CUSTOMERS_PER_DISTRICT; ++p) customers[p] = p + 1;
    // Swaps only reorder the array, so each customer number still occurs exactly once.
    for (int j = 0; j < CUSTOMERS_PER_DISTRICT; ++j) {
      int r = RandomGenerator::generate_random_int(0, CUSTOMERS_PER_DISTRICT - 1);
      std::swap(customers[j], customers[r]);
    }
    for (o_id = 1; o_id <= ORDERS_PER_DISTRICT; ++o_id) {
      o_c_id = customers[o_id - 1];
      sys_clock->getDateTimestamp(o_entry_d);
      // Order 2100 draws a carrier from 1 to 10, order 2101 gets 0 without a draw. Drawing for
      // both would shift every later value.
      o_carrier_id = o_id < FIRST_NEW_ORDER ? RandomGenerator::generate_random_int(1, 10) : 0;
      o_ol_cnt = LINES_PER_ORDER;
      o_all_local = 1;

      CsvLine line(out.line_start());
      line.field(o_id).field(o_d_id).field(o_w_id).field(o_c_id).field(o_entry_d, DATETIME_SIZE);
      line.field(o_carrier_id).field(o_ol_cnt).field(o_all_local);
      out.line_end(line.finish());
    }
  }
}

}  // namespace generator
