/*
 * Fills one Customer record per row with random draws, constants and a clock stamp, and formats it
 * straight into the output buffer. Both the whole-table and the one-warehouse path append through
 * a LineBuffer. Rows depend on the order of the draws, so moving, adding or dropping one changes
 * the rows that follow.
 */
#include "generator/customer.h"

#include <cstring>

#include "generator/csv_line.h"
#include "generator/random.h"
#include "generator/table_file.h"

namespace generator {

Customer::Customer() : sys_clock(new SystemClock) {}

void Customer::generate_data_csv(std::string path) { generate_per_warehouse(*this, path, HEADER); }

void Customer::write_data_into_file(std::string path, int32_t w_id) {
  append_rows(path, output_file, [this, w_id](LineBuffer& out) { write_rows(out, w_id); });
}

// The record's own fields are the loop counters, so one object cannot serve two threads at once.
void Customer::write_rows(LineBuffer& out, int32_t w_id, int first_d, int last_d) {
  c_w_id = w_id;
  c_credit_lim = 50000;
  c_balance = 10.5f;
  c_ytd_payment = 10.5f;
  c_payment_cnt = 1;
  c_delivery_cnt = 0;
  for (c_d_id = first_d; c_d_id <= last_d; ++c_d_id) {
    for (c_id = 1; c_id <= CUSTOMERS_PER_DISTRICT; ++c_id) {
      RandomGenerator::generate_random_str(c_first, FIRST_LENGTH);
      std::memcpy(c_middle, "OE", 3);
      // Customers 1 to 1000 take name numbers 0 to 999 once per district; from 1001 on NURand
      // picks one, at the cost of extra draws.
      int name_number = c_id <= 1000 ? c_id - 1 : RandomGenerator::NURand(255, 0, 999);
      RandomGenerator::generate_random_lastname(name_number, c_last);
      RandomGenerator::generate_randome_address(c_street_1, c_street_2, c_city, c_state, c_zip);
      RandomGenerator::generate_random_numer_str(c_phone, PHONE_LENGTH);
      sys_clock->getDateTimestamp(c_since);
      std::memcpy(c_credit, RandomGenerator::generate_random_int(0, 1) != 0 ? "GC" : "BC", 3);
      c_discount = RandomGenerator::generate_random_float(0, 1);
      RandomGenerator::generate_random_str(c_data, DATA_LENGTH);

      CsvLine line(out.line_start());
      using R = RandomGenerator;
      // Fields must follow the column order of HEADER.
      line.field(c_id).field(c_d_id).field(c_w_id).field(c_first, FIRST_LENGTH);
      line.field(c_middle, 2).field(c_last, R::LASTNAME_LENGTH);
      line.field(c_street_1, R::STREET_LENGTH).field(c_street_2, R::STREET_LENGTH);
      line.field(c_city, R::CITY_LENGTH).field(c_state, R::STATE_LENGTH);
      line.field(c_zip, R::ZIP_LENGTH).field(c_phone, PHONE_LENGTH).field(c_since, DATETIME_SIZE);
      line.field(c_credit, 2).field(c_credit_lim).field(c_discount);
      line.field(c_balance).field(c_ytd_payment).field(c_payment_cnt).field(c_delivery_cnt);
      line.field(c_data, DATA_LENGTH);
      out.line_end(line.finish());
    }
  }
}

}  // namespace generator
