/*
 * Makes the stock table one warehouse at a time: after the header, each warehouse is appended
 * through a LineBuffer that write_rows fills. The object's own fields serve as scratch space for
 * the current row, so one Stock must not write rows from two threads at once.
 */
#include "generator/stock.h"

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/table_file.h"

namespace generator {

void Stock::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void Stock::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

void Stock::write_rows(LineBuffer& out, int32_t w_id, int first_i, int last_i) {
  s_w_id = w_id;
  char* districts[] = {s_dist_01, s_dist_02, s_dist_03, s_dist_04, s_dist_05,
                       s_dist_06, s_dist_07, s_dist_08, s_dist_09, s_dist_10};
  for (s_i_id = first_i; s_i_id <= last_i; ++s_i_id) {
    // The order of the draws decides the values: 1 for the quantity, 10 x 24 for the districts, 50
    // for s_data, 291 in all.
    s_quantity = RandomGenerator::generate_random_int(10, 100);
    for (char* dist : districts) RandomGenerator::generate_random_str(dist, DIST_LENGTH);
    s_ytd = 0.5f;
    s_order_cnt = 0;
    s_remote_cnt = 0;
    RandomGenerator::generate_random_str(s_data, DATA_LENGTH);

    CsvLine line(out.line_start());
    line.field(s_i_id).field(s_w_id).field(s_quantity);
    for (char* dist : districts) line.field(dist, DIST_LENGTH);
    line.field(s_ytd).field(s_order_cnt).field(s_remote_cnt).field(s_data, DATA_LENGTH);
    out.line_end(line.finish());
  }
}

}  // namespace generator
