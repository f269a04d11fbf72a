// literal_datagen: a deliberately literal, single-threaded rendering of the table generation,
// kept only as a yardstick for datagen_bench.sh. Every value comes from the C library's rand()
// after srand(1219); every file is an std::ofstream opened per call (truncate and header, then
// append once per warehouse); every line is written with << and ended with std::endl, so the
// stream is flushed after each line; floats go through the stream's default formatting; each
// stamped row reads the clock with time() and localtime_r(). It is written plainly on purpose
// and shares no code with generator/: do not optimise it, and do not use it to produce data.

// The clock checks must stay active in every build type.
#undef NDEBUG
#include <sys/time.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The stamp layout YYYY-MM-DD HH:MM:SS takes 4+1+2+1+2+1+2+1+2+1+2 = 19 characters. The NUL is not
// counted, so buffers are declared with DATETIME_SIZE + 1.
constexpr int DATETIME_SIZE = 19;
// Scales the per-warehouse tables: 50 warehouses of 10 districts with 3000 customers each give
// 1,500,000 customer rows, and the ten lines per order give 15,000,000 order lines.
constexpr int WAREHOUSES = 50;
constexpr int DISTRICTS_PER_WAREHOUSE = 10;
constexpr int CUSTOMERS_PER_DISTRICT = 3000;
// Has to equal CUSTOMERS_PER_DISTRICT, because Orders hands out the numbers 1 to
// ORDERS_PER_DISTRICT as customer ids. The literals 3001 in District and 2100 and 2101 in Orders
// and NewOrders also assume 3000 and do not follow a change here.
constexpr int ORDERS_PER_DISTRICT = 3000;
// Item writes ids 1 to ITEMS, OrderLine draws its item ids from the same range, and Stock has one
// row per item and warehouse, so the three tables agree through this constant.
constexpr int ITEMS = 100000;

// ---- Clock ----------------------------------------------------------------------------------

// Source of the date-time stamps of the stamped tables.
class Clock {
 public:
  // The tables own their clock through a unique_ptr to this base, so deleting a SystemClock that
  // way needs a virtual destructor.
  virtual ~Clock() = default;
  // Writes a DATETIME_SIZE-character local time stamp and a NUL into now (20 characters).
  virtual void getDateTimestamp(char* now) = 0;
  virtual int64_t getMicroseconds() = 0;
};

// Writes exactly count decimal digits of value, zero-filled; returns destination + count.
char* makeInt(char* destination, int value, int count) {
  // The end is known in advance because the width is fixed. No NUL is written; the caller
  // continues at the returned pointer.
  char* end = destination + count;
  char* position = end;
  // Digits come out lowest first, so the field is filled from right to left: 7 with count 2 stores
  // '7', then '0' before it, giving "07".
  for (int i = 0; i < count; ++i) {
    --position;
    *position = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  // A remainder here means the value has more digits than the field: 123 with count 2 would leave
  // 1.
  assert(value == 0);
  return end;
}

// The wall clock in local time.
class SystemClock : public Clock {
 public:
  void getDateTimestamp(char* now) override {
    time_t seconds_since_epoch = time(nullptr);
    // time() reports failure as -1, which must not be turned into a date.
    assert(seconds_since_epoch != -1);
    struct tm local_calendar;
    // localtime_r() fills the caller's struct and returns its address, or null when the conversion
    // fails, so comparing the pointers is the error check.
    struct tm* result = localtime_r(&seconds_since_epoch, &local_calendar);
    assert(result == &local_calendar);
    char* next = now;
    // tm_year counts from 1900, so 124 is written as 2024. Each makeInt call returns the place
    // where the next separator goes.
    next = makeInt(next, local_calendar.tm_year + 1900, 4);
    *next++ = '-';
    // tm_mon runs from 0 to 11, hence the 1 added for the written month.
    next = makeInt(next, local_calendar.tm_mon + 1, 2);
    *next++ = '-';
    next = makeInt(next, local_calendar.tm_mday, 2);
    *next++ = ' ';
    next = makeInt(next, local_calendar.tm_hour, 2);
    *next++ = ':';
    next = makeInt(next, local_calendar.tm_min, 2);
    *next++ = ':';
    next = makeInt(next, local_calendar.tm_sec, 2);
    *next = '\0';
    // Confirms that the field widths and separators add up to DATETIME_SIZE; next now points at
    // the NUL.
    assert(next == now + DATETIME_SIZE);
  }

  int64_t getMicroseconds() override {
    struct timeval tv;
    int error = gettimeofday(&tv, nullptr);
    assert(error == 0);
    // The seconds are widened to 64 bits before the multiplication, so the product is not computed
    // in a narrower type. 2 s and 5 us give 2000005.
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
  }
};

// ---- RandomGenerator ------------------------------------------------------------------------

// Every random value of the run; each draw is one call of the C library's rand().
class RandomGenerator {
 public:
  // The fixed seed makes the random columns repeat from run to run with the same C library; the
  // time stamps still differ. It has to run before the first draw, as later seeding would restart
  // the sequence midway.
  static void init() { srand(1219); }

  // Both bounds are included: for 10 and 100 size is 91, the remainder is 0 to 90 and the result
  // 10 to 100. b must not be below a; with b equal to a - 1 the size would be zero and the
  // remainder undefined.
  static int generate_random_int(int a, int b) {
    int size = b - a + 1;
    return a + rand() % size;
  }

  // Adds one of five fractions to a whole number from a to b - 1, so b itself is never reached:
  // 100 and 1000 give values from 100.125 to 999.625. The fractions are sums of powers of two, so
  // a float holds them exactly. Takes two draws, the whole part first.
  static float generate_random_float(int a, int b) {
    static const float fractions[5] = {0.625f, 0.125f, 0.5f, 0.25f, 0.3125f};
    int i = generate_random_int(a, b - 1);
    int k = rand() % 5;
    return fractions[k] + static_cast<float>(i);
  }

  // Draws once per character and then adds the NUL, so dst needs room for len + 1 bytes.
  static void generate_random_str(char* dst, int len) {
    for (int i = 0; i < len; ++i) dst[i] = alphabets[generate_random_int(0, alphabet_num)];
    dst[len] = '\0';
  }

  // Digits only, with the same need for len + 1 bytes in dst.
  static void generate_random_numer_str(char* dst, int len) {
    for (int i = 0; i < len; ++i) dst[i] = static_cast<char>('0' + generate_random_int(0, 9));
    dst[len] = '\0';
  }

  // The length is drawn first, even when a equals b and the result is fixed, so that call still
  // moves the random sequence on by one. dst needs b + 1 bytes.
  static void generate_random_varchar(char* dst, int a, int b) {
    int m = generate_random_int(a, b);
    generate_random_str(dst, m);
  }

  // Needs buffers of at least 21, 21, 21, 3 and 10 bytes. One address uses 73 draws: 60 for the
  // three 20-character strings, 1 + 2 for state and 1 + 9 for zip.
  static void generate_randome_address(char* street_1, char* street_2, char* city, char* state,
                                       char* zip) {
    generate_random_str(street_1, 20);
    generate_random_str(street_2, 20);
    generate_random_str(city, 20);
    generate_random_varchar(state, 2, 2);
    generate_random_varchar(zip, 9, 9);
  }

  // Draws a non-uniform number from x to y: the bitwise OR of two draws favours values with more
  // bits set, and the constant C shifts the result before it is wrapped into the range. For A =
  // 255, x = 0, y = 999, draws of 255 and 768 with C = 100 give 1023 + 100 = 1123, which wraps to
  // 123.
  static int NURand(int A, int x, int y) {
    static bool first = true;
    static int c_255, c_1023, c_8191;
    // The constants are drawn once and then kept for the whole process, so all calls with the same
    // A share one shift. The first call therefore uses three draws more than later ones.
    if (first) {
      c_255 = generate_random_int(0, 255);
      c_1023 = generate_random_int(0, 1023);
      c_8191 = generate_random_int(0, 8191);
      first = false;
    }
    // An A other than the three below leaves C at 0, meaning no shift.
    int C = 0;
    if (A == 255) C = c_255;
    if (A == 1023) C = c_1023;
    if (A == 8191) C = c_8191;
    int r1 = generate_random_int(0, A);
    int r2 = generate_random_int(x, y);
    uint32_t t = static_cast<uint32_t>(r1 | r2) + static_cast<uint32_t>(C);
    return x + static_cast<int>(t % static_cast<uint32_t>(y - x + 1));
  }

  // Joins one syllable per decimal digit of num, which must lie in 0 to 999 to stay inside the
  // table: 371 gives PRII, CALL, OUGH, so "PRIICALLOUGH". All syllables have four letters, so name
  // needs 13 bytes.
  static void generate_random_lastname(int num, char* name) {
    static const char* n[10] = {"BARR", "OUGH", "ABLE", "PRII", "PRES",
                                "ESEE", "ANTI", "CALL", "ATIO", "EING"};
    // strcpy starts the name afresh, replacing the previous row's; the two strcat calls then
    // append to it.
    strcpy(name, n[num / 100]);
    strcat(name, n[(num / 10) % 10]);
    strcat(name, n[num % 10]);
  }

 private:
  static constexpr const char* alphabets =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The last index of alphabets, not its length of 62, because generate_random_int includes its
  // upper bound.
  static constexpr int alphabet_num = 61;
};

// ---- Warehouse ------------------------------------------------------------------------------

struct Warehouse {
  // The members form a single row buffer that is overwritten for each line written; w_id doubles
  // as the loop counter, so no table is held in memory.
  int w_id;
  // Ten characters and the NUL. The other text members are sized in the same way, one byte above
  // the longest string written to them.
  char w_name[11];
  char w_street_1[21];
  char w_street_2[21];
  char w_city[21];
  char w_state[3];
  char w_zip[10];
  float w_tax;
  float w_ytd;

  // Truncating here discards the rows of an earlier run; the writer below only appends. The header
  // stream is closed before the same path is opened again.
  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "w_id,w_name,w_street_1,w_street_2,w_city,w_state,w_zip,w_tax,w_ytd" << std::endl;
    out.close();
    write_data_into_file(path);
  }

  void write_data_into_file(std::string path) {
    w_ytd = 3000.5f;
    std::ofstream out(path, std::ios::app);
    for (w_id = 1; w_id <= WAREHOUSES; ++w_id) {
      RandomGenerator::generate_random_str(w_name, 10);
      RandomGenerator::generate_randome_address(w_street_1, w_street_2, w_city, w_state, w_zip);
      // An even choice between two rates, not a draw from a range.
      w_tax = RandomGenerator::generate_random_int(1, 2) == 1 ? 0.125f : 0.3125f;
      out << w_id << "," << w_name << "," << w_street_1 << "," << w_street_2 << "," << w_city << ","
          << w_state << "," << w_zip << "," << w_tax << "," << w_ytd << std::endl;
    }
    out.close();
  }
};

// ---- District -------------------------------------------------------------------------------

struct District {
  int d_id;
  int d_w_id;
  char d_name[11];
  char d_street_1[21];
  char d_street_2[21];
  char d_city[21];
  char d_state[3];
  char d_zip[10];
  float d_tax;
  float d_ytd;
  // Set to 3001, one past the highest order id that Orders writes for a district.
  int d_next_o_id;

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "d_id,d_w_id,d_name,d_street_1,d_street_2,d_city,d_state,d_zip,d_tax,d_ytd,"
           "d_next_o_id"
        << std::endl;
    out.close();
    // Each call opens the file again in append mode, so the rows land after the header in
    // warehouse order, with 50 opens for the table.
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    // Values shared by all rows of the call are set once, before the loop; only the id and the
    // random members change per row.
    d_w_id = w_id;
    d_ytd = 3000.5f;
    d_next_o_id = 3001;
    std::ofstream out(path, std::ios::app);
    for (d_id = 1; d_id <= DISTRICTS_PER_WAREHOUSE; ++d_id) {
      RandomGenerator::generate_random_str(d_name, 10);
      RandomGenerator::generate_randome_address(d_street_1, d_street_2, d_city, d_state, d_zip);
      d_tax = RandomGenerator::generate_random_int(1, 2) == 1 ? 0.125f : 0.3125f;
      out << d_id << "," << d_w_id << "," << d_name << "," << d_street_1 << "," << d_street_2 << ","
          << d_city << "," << d_state << "," << d_zip << "," << d_tax << "," << d_ytd << ","
          << d_next_o_id << std::endl;
    }
    out.close();
  }
};

// ---- Customer -------------------------------------------------------------------------------

struct Customer {
  int c_id;
  int c_d_id;
  int c_w_id;
  char c_first[17];
  char c_middle[3];
  // Last names are always 12 characters here, so they fit with room to spare.
  char c_last[17];
  char c_street_1[21];
  char c_street_2[21];
  char c_city[21];
  char c_state[3];
  char c_zip[10];
  char c_phone[17];
  char c_since[DATETIME_SIZE + 1];
  char c_credit[3];
  int c_credit_lim;
  float c_discount;
  float c_balance;
  float c_ytd_payment;
  int c_payment_cnt;
  int c_delivery_cnt;
  char c_data[51];
  // Reached through the interface, so each stamp is a virtual call. The unique_ptr also makes the
  // struct non-copyable.
  std::unique_ptr<Clock> sys_clock{new SystemClock};

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "c_id,c_d_id,c_w_id,c_first,c_middle,c_last,c_street_1,c_street_2,c_city,c_state,"
           "c_zip,c_phone,"
        << "c_since,c_credit,c_credit_lim,c_discount,c_balance,c_ytd_payment,c_payment_cnt,"
           "c_delivery_cnt,c_data"
        << std::endl;
    out.close();
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    c_w_id = w_id;
    c_credit_lim = 50000;
    c_balance = 10.5f;
    c_ytd_payment = 10.5f;
    c_payment_cnt = 1;
    c_delivery_cnt = 0;
    std::ofstream out(path, std::ios::app);
    for (c_d_id = 1; c_d_id <= DISTRICTS_PER_WAREHOUSE; ++c_d_id) {
      for (c_id = 1; c_id <= CUSTOMERS_PER_DISTRICT; ++c_id) {
        RandomGenerator::generate_random_str(c_first, 16);
        strcpy(c_middle, "OE");
        // The first 1000 customers take the numbers 0 to 999 in turn, so each district contains
        // every possible last name at least once. The other 2000 draw theirs from the same range
        // through NURand, which repeats some names more than others.
        if (c_id <= 1000) {
          RandomGenerator::generate_random_lastname(c_id - 1, c_last);
        } else {
          RandomGenerator::generate_random_lastname(RandomGenerator::NURand(255, 0, 999), c_last);
        }
        RandomGenerator::generate_randome_address(c_street_1, c_street_2, c_city, c_state, c_zip);
        RandomGenerator::generate_random_numer_str(c_phone, 16);
        // The clock is read for each row, so stamps within one file can differ as the run goes on.
        sys_clock->getDateTimestamp(c_since);
        if (RandomGenerator::generate_random_int(0, 1) != 0) {
          strcpy(c_credit, "GC");
        } else {
          strcpy(c_credit, "BC");
        }
        // With bounds 0 and 1 the whole part is always 0, so the discount is one of the five
        // fractions.
        c_discount = RandomGenerator::generate_random_float(0, 1);
        RandomGenerator::generate_random_str(c_data, 50);
        // The columns must stay in the order of the header written by generate_data_csv; nothing
        // checks the two against each other.
        out << c_id << "," << c_d_id << "," << c_w_id << "," << c_first << "," << c_middle << ","
            << c_last << "," << c_street_1 << "," << c_street_2 << "," << c_city << "," << c_state
            << "," << c_zip << "," << c_phone << "," << c_since << "," << c_credit << ","
            << c_credit_lim << "," << c_discount << "," << c_balance << "," << c_ytd_payment << ","
            << c_payment_cnt << "," << c_delivery_cnt << "," << c_data << std::endl;
      }
    }
    out.close();
  }
};

// ---- History --------------------------------------------------------------------------------

struct History {
  int h_c_id;
  int h_c_d_id;
  int h_c_w_id;
  int h_d_id;
  int h_w_id;
  char h_date[DATETIME_SIZE + 1];
  float h_amount;
  char h_data[25];
  std::unique_ptr<Clock> sys_clock{new SystemClock};

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "h_c_id,h_c_d_id,h_c_w_id,h_d_id,h_w_id,h_date,h_amount,h_data" << std::endl;
    out.close();
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    // Both warehouse columns get the same number, and the loop does likewise for the two district
    // columns, so a history row always refers to a customer's own district.
    h_w_id = w_id;
    h_c_w_id = w_id;
    h_amount = 10.5f;
    std::ofstream out(path, std::ios::app);
    for (h_d_id = 1; h_d_id <= DISTRICTS_PER_WAREHOUSE; ++h_d_id) {
      // One row per customer, over the same id ranges as Customer, so each row has a matching
      // customer.
      for (h_c_id = 1; h_c_id <= CUSTOMERS_PER_DISTRICT; ++h_c_id) {
        h_c_d_id = h_d_id;
        sys_clock->getDateTimestamp(h_date);
        RandomGenerator::generate_random_str(h_data, 24);
        out << h_c_id << "," << h_c_d_id << "," << h_c_w_id << "," << h_d_id << "," << h_w_id << ","
            << h_date << "," << h_amount << "," << h_data << std::endl;
      }
    }
    out.close();
  }
};

// ---- NewOrders ------------------------------------------------------------------------------

struct NewOrders {
  int no_o_id;
  int no_d_id;
  int no_w_id;

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "no_o_id,no_d_id,no_w_id" << std::endl;
    out.close();
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    no_w_id = w_id;
    std::ofstream out(path, std::ios::app);
    for (no_d_id = 1; no_d_id <= DISTRICTS_PER_WAREHOUSE; ++no_d_id) {
      // Covers the last 900 orders of each district, 2101 to 3000, which are the ones Orders
      // writes with carrier 0. That makes 450,000 rows in all. No random value is drawn, so this
      // table leaves the sequence for later tables unchanged.
      for (no_o_id = 2101; no_o_id <= ORDERS_PER_DISTRICT; ++no_o_id) {
        out << no_o_id << "," << no_d_id << "," << no_w_id << std::endl;
      }
    }
    out.close();
  }
};

// ---- Orders ---------------------------------------------------------------------------------

struct Orders {
  int o_id;
  int o_d_id;
  int o_w_id;
  int o_c_id;
  char o_entry_d[DATETIME_SIZE + 1];
  int o_carrier_id;
  int o_ol_cnt;
  int o_all_local;
  std::unique_ptr<Clock> sys_clock{new SystemClock};

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "o_id,o_d_id,o_w_id,o_c_id,o_entry_d,o_carrier_id,o_ol_cnt,o_all_local" << std::endl;
    out.close();
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    o_w_id = w_id;
    std::ofstream out(path, std::ios::app);
    for (o_d_id = 1; o_d_id <= DISTRICTS_PER_WAREHOUSE; ++o_d_id) {
      // Rebuilt for each district, so every district gets its own assignment of customers to
      // orders.
      int permutation[ORDERS_PER_DISTRICT];
      for (int p = 0; p < ORDERS_PER_DISTRICT; ++p) permutation[p] = p + 1;
      // Swaps each position with a random one. Since values only change places, the array keeps
      // each number from 1 to 3000 exactly once, and each customer gets exactly one order per
      // district. For three entries 1 2 3, j = 0 with r = 2 gives 3 2 1; r equal to j changes
      // nothing.
      for (int j = 0; j < ORDERS_PER_DISTRICT; ++j) {
        int r = RandomGenerator::generate_random_int(0, ORDERS_PER_DISTRICT - 1);
        int swap = permutation[j];
        permutation[j] = permutation[r];
        permutation[r] = swap;
      }
      for (o_id = 1; o_id <= ORDERS_PER_DISTRICT; ++o_id) {
        // Order ids start at 1 and the array at 0.
        o_c_id = permutation[o_id - 1];
        sys_clock->getDateTimestamp(o_entry_d);
        // Orders up to 2100 get a carrier from 1 to 10. The rest get 0 without a draw, and their
        // ids are the ones listed by NewOrders.
        if (o_id <= 2100) {
          o_carrier_id = RandomGenerator::generate_random_int(1, 10);
        } else {
          o_carrier_id = 0;
        }
        // Must match the number of lines OrderLine writes per order, which is a separate literal
        // 10 there.
        o_ol_cnt = 10;
        o_all_local = 1;
        out << o_id << "," << o_d_id << "," << o_w_id << "," << o_c_id << "," << o_entry_d << ","
            << o_carrier_id << "," << o_ol_cnt << "," << o_all_local << std::endl;
      }
    }
    out.close();
  }
};

// ---- OrderLine ------------------------------------------------------------------------------

struct OrderLine {
  int ol_o_id;
  int ol_d_id;
  int ol_w_id;
  int ol_number;
  int ol_i_id;
  int ol_supply_w_id;
  char ol_delivery_d[DATETIME_SIZE + 1];
  int ol_quantity;
  float ol_amount;
  char ol_dist_info[25];
  std::unique_ptr<Clock> sys_clock{new SystemClock};

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "ol_o_id,ol_d_id,ol_w_id,ol_number,ol_i_id,ol_supply_w_id,ol_delivery_d,ol_quantity,"
           "ol_amount,ol_dist_info"
        << std::endl;
    out.close();
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    ol_w_id = w_id;
    std::ofstream out(path, std::ios::app);
    for (ol_d_id = 1; ol_d_id <= DISTRICTS_PER_WAREHOUSE; ++ol_d_id) {
      for (ol_o_id = 1; ol_o_id <= ORDERS_PER_DISTRICT; ++ol_o_id) {
        // Ten lines for each order make 300,000 rows per call. Each is flushed and stamped on its
        // own, so this table has the most flushes and clock reads of the run.
        for (ol_number = 1; ol_number <= 10; ++ol_number) {
          ol_i_id = RandomGenerator::generate_random_int(1, ITEMS);
          // The supplying warehouse is always the order's own, in keeping with the o_all_local
          // value of 1 in Orders.
          ol_supply_w_id = w_id;
          sys_clock->getDateTimestamp(ol_delivery_d);
          ol_quantity = 5;
          ol_amount = 0.5f;
          RandomGenerator::generate_random_str(ol_dist_info, 24);
          out << ol_o_id << "," << ol_d_id << "," << ol_w_id << "," << ol_number << "," << ol_i_id
              << "," << ol_supply_w_id << "," << ol_delivery_d << "," << ol_quantity << ","
              << ol_amount << "," << ol_dist_info << std::endl;
        }
      }
    }
    out.close();
  }
};

// ---- Item -----------------------------------------------------------------------------------

struct Item {
  int i_id;
  int i_im_id;
  char i_name[25];
  float i_price;
  char i_data[51];

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "i_id,i_im_id,i_name,i_price,i_data" << std::endl;
    out.close();
    write_data_into_file(path);
  }

  void write_data_into_file(std::string path) {
    std::ofstream out(path, std::ios::app);
    // Items do not belong to a warehouse, so the table is written in one call.
    for (i_id = 1; i_id <= ITEMS; ++i_id) {
      // Drawn independently per item, so the same number can appear in several rows.
      i_im_id = RandomGenerator::generate_random_int(1, 10000);
      RandomGenerator::generate_random_str(i_name, 24);
      // Prices run from 100.125 to 999.625. The stream's default precision is six significant
      // digits, so a price ending in .3125 is printed with three decimals.
      i_price = RandomGenerator::generate_random_float(100, 1000);
      RandomGenerator::generate_random_str(i_data, 50);
      out << i_id << "," << i_im_id << "," << i_name << "," << i_price << "," << i_data
          << std::endl;
    }
    out.close();
  }
};

// ---- Stock ----------------------------------------------------------------------------------

struct Stock {
  int s_i_id;
  int s_w_id;
  int s_quantity;
  char s_dist_01[25];
  char s_dist_02[25];
  char s_dist_03[25];
  char s_dist_04[25];
  char s_dist_05[25];
  char s_dist_06[25];
  char s_dist_07[25];
  char s_dist_08[25];
  char s_dist_09[25];
  char s_dist_10[25];
  float s_ytd;
  int s_order_cnt;
  int s_remote_cnt;
  char s_data[51];

  void generate_data_csv(std::string path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << "s_i_id,s_w_id,s_quantity,s_dist_01,s_dist_02,s_dist_03,s_dist_04,s_dist_05,"
           "s_dist_06,s_dist_07,s_dist_08,s_dist_09,"
        << "s_dist_10,s_ytd,s_order_cnt,s_remote_cnt,s_data" << std::endl;
    out.close();
    for (int w_id = 1; w_id <= WAREHOUSES; ++w_id) write_data_into_file(path, w_id);
  }

  void write_data_into_file(std::string path, int w_id) {
    s_w_id = w_id;
    std::ofstream out(path, std::ios::app);
    // One row for each item in each warehouse: 100,000 per call and 5,000,000 in total.
    for (s_i_id = 1; s_i_id <= ITEMS; ++s_i_id) {
      s_quantity = RandomGenerator::generate_random_int(10, 100);
      // The ten strings are drawn in column order. With the quantity and s_data, a row takes 1 +
      // 240 + 50 = 291 draws, so reordering these calls would change the values.
      RandomGenerator::generate_random_str(s_dist_01, 24);
      RandomGenerator::generate_random_str(s_dist_02, 24);
      RandomGenerator::generate_random_str(s_dist_03, 24);
      RandomGenerator::generate_random_str(s_dist_04, 24);
      RandomGenerator::generate_random_str(s_dist_05, 24);
      RandomGenerator::generate_random_str(s_dist_06, 24);
      RandomGenerator::generate_random_str(s_dist_07, 24);
      RandomGenerator::generate_random_str(s_dist_08, 24);
      RandomGenerator::generate_random_str(s_dist_09, 24);
      RandomGenerator::generate_random_str(s_dist_10, 24);
      s_ytd = 0.5f;
      s_order_cnt = 0;
      s_remote_cnt = 0;
      RandomGenerator::generate_random_str(s_data, 50);
      out << s_i_id << "," << s_w_id << "," << s_quantity << "," << s_dist_01 << "," << s_dist_02
          << "," << s_dist_03 << "," << s_dist_04 << "," << s_dist_05 << "," << s_dist_06 << ","
          << s_dist_07 << "," << s_dist_08 << "," << s_dist_09 << "," << s_dist_10 << "," << s_ytd
          << "," << s_order_cnt << "," << s_remote_cnt << "," << s_data << std::endl;
    }
    out.close();
  }
};

}  // namespace

int main() {
  // Relative to the working directory, which must be placed so that this path leads to an existing
  // directory; std::ofstream creates files but not directories.
  const std::string dir = "../src/test/performance_test/table_data/";
  // Seeds the one sequence that all tables share. Each table starts where the previous one
  // stopped, so changing the order of the calls below, or the draws in one table, changes the
  // random values of the tables after it.
  RandomGenerator::init();
  // The writers live until the process ends, as the run keeps them.
  Warehouse warehouse;
  warehouse.generate_data_csv(dir + "warehouse.csv");
  District district;
  district.generate_data_csv(dir + "district.csv");
  Customer customer;
  customer.generate_data_csv(dir + "customer.csv");
  History history;
  history.generate_data_csv(dir + "history.csv");
  NewOrders new_orders;
  new_orders.generate_data_csv(dir + "new_orders.csv");
  Orders orders;
  orders.generate_data_csv(dir + "orders.csv");
  OrderLine order_line;
  order_line.generate_data_csv(dir + "order_line.csv");
  Item item;
  item.generate_data_csv(dir + "item.csv");
  Stock stock;
  stock.generate_data_csv(dir + "stock.csv");
  return 0;
}
