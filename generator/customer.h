#pragma once
// Customer: the record and writer of customer.csv, 3,000 customers in each district.

#include <cstdint>
#include <memory>
#include <string>

#include "generator/clock.h"
#include "generator/scale.h"
#include "generator/table_file.h"

namespace generator {

class Customer {
 public:
  static constexpr const char* HEADER =
      "c_id,c_d_id,c_w_id,c_first,c_middle,c_last,c_street_1,c_street_2,c_city,c_state,c_zip,"
      "c_phone,"
      "c_since,c_credit,c_credit_lim,c_discount,c_balance,c_ytd_payment,c_payment_cnt,"
      "c_delivery_cnt,c_data";

  Customer();

  int32_t c_id;
  int32_t c_d_id;
  int32_t c_w_id;
  char c_first[17];
  char c_middle[3];
  char c_last[17];
  char c_street_1[21];
  char c_street_2[21];
  char c_city[21];
  char c_state[3];
  char c_zip[10];
  char c_phone[17];
  char c_since[DATETIME_SIZE + 1];
  char c_credit[3];
  int32_t c_credit_lim;
  float c_discount;
  float c_balance;
  float c_ytd_payment;
  int32_t c_payment_cnt;
  int32_t c_delivery_cnt;
  char c_data[51];
  std::unique_ptr<Clock> sys_clock;

  static constexpr int FIRST_LENGTH = 16;  // of c_first
  static constexpr int PHONE_LENGTH = 16;  // of c_phone
  static constexpr int DATA_LENGTH = 50;   // of c_data

  TableFile output_file;  // the file and the first failure met writing it

  // The header, then the rows of warehouses 1 to 50.
  void generate_data_csv(std::string path);
  // Appends the 30,000 rows of warehouse w_id.
  void write_data_into_file(std::string path, int32_t w_id);
  // Draws and formats the rows of districts first_d..last_d of warehouse w_id (158 draws a row,
  // 160 above customer 1000, plus 3 for NURand's constants on its first call).
  void write_rows(LineBuffer& out, int32_t w_id, int first_d = 1,
                  int last_d = DISTRICTS_PER_WAREHOUSE);
};

}  // namespace generator
