/*
 * Produces the history rows of a range of districts, taking the date from a clock and the data
 * text from the random sequence. The record's members double as loop counters and row buffer, so
 * an object cannot be shared between threads.
 */
#include "generator/history.h"

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/table_file.h"

namespace generator {

History::History() : sys_clock(new SystemClock) {}

void History::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void History::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

void History::write_rows(LineBuffer& out, int32_t w_id, int first_d, int last_d) {
  h_w_id = w_id;
  h_c_w_id = w_id;
  h_amount = 10.5f;
  for (h_d_id = first_d; h_d_id <= last_d; ++h_d_id) {
    for (h_c_id = 1; h_c_id <= CUSTOMERS_PER_DISTRICT; ++h_c_id) {
      h_c_d_id = h_d_id;
      // The clock is read for each row and takes no draws, so stamps may differ between runs while
      // the other columns stay the same.
      sys_clock->getDateTimestamp(h_date);
      RandomGenerator::generate_random_str(h_data, DATA_LENGTH);

      CsvLine line(out.line_start());
      line.field(h_c_id).field(h_c_d_id).field(h_c_w_id).field(h_d_id).field(h_w_id);
      line.field(h_date, DATETIME_SIZE).field(h_amount).field(h_data, DATA_LENGTH);
      out.line_end(line.finish());
    }
  }
}

}  // namespace generator
