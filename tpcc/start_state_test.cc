// The start state the load records, on the fake transport: read from small files written here, and
// refused, naming the file and the line, when a line of any file has another number of fields
// than its header (the reading stopped there before, and the check then compared the run against
// a start state with rows missing).
#include "tpcc/start_state.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "client/testing/fake_transport.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"
#include "tpcc/reply_reader.h"
#include "tpcc/session.h"

namespace tpcc {
namespace {

// One warehouse, one district, one customer who paid 7.5 twice, one stock row, an order that
// is still new and one delivered.
std::map<std::string, std::string> small_files() {
  return {
      {"history",
       "h_c_id,h_c_d_id,h_c_w_id,h_d_id,h_w_id,h_amount\n1,1,1,1,1,7.5\n1,1,1,1,1,7.5\n"},
      {"new_orders", "no_o_id,no_d_id,no_w_id\n2,1,1\n"},
      {"orders", "o_id,o_d_id,o_w_id\n1,1,1\n2,1,1\n"},
      {"district", "d_id,d_w_id,d_next_o_id\n1,1,3\n"},
      {"customer", "c_id,c_d_id,c_w_id,c_balance,c_ytd_payment,c_delivery_cnt\n1,1,1,-10,10,1\n"},
      {"stock", "s_i_id,s_w_id,s_quantity,s_ytd,s_order_cnt\n5,1,40,0,0\n"},
  };
}

struct Recorded {
  common::Status status;
  std::string sent;  // every statement, one per line
};

Recorded record(const std::map<std::string, std::string>& files) {
  test_support::TempDir dir;
  for (const auto& [table, text] : files) {
    EXPECT_TRUE(test_support::write_file(dir.file(table + ".csv"), text));
  }
  dbclient::FakeTransport transport{dbclient::FakeScript{}};  // echoes every statement
  ReplyRules rules;
  std::unique_ptr<ReplyReader> reader = make_refserver_reader();
  Session session(rules, *reader, transport);
  EXPECT_TRUE(session.open(dbclient::ServerAddress{}).ok());
  Recorded recorded;
  recorded.status = record_start_state(session, dir.path(), 1, 1, 8000, 100);
  for (const std::string& sql : transport.statements(1)) recorded.sent += sql + "\n";
  return recorded;
}

TEST(StartState, RecordsWhatTheFilesSay) {
  Recorded recorded = record(small_files());
  ASSERT_TRUE(recorded.status.ok()) << recorded.status.message();
  // The district: next order 3, lowest new order 2, 15 paid at it, one order delivered; the
  // warehouse (district 0) with its 15; the customer as loaded with the 15 it paid; the stock.
  EXPECT_EQ(recorded.sent,
            "insert into tpcc_start_district values (1,1,3,2,15.00,1),(1,0,0,0,15.00,0)\n"
            "insert into tpcc_start_customer values (1,1,1,-10,10,1,15.00)\n"
            "insert into tpcc_start_stock values (1,5,40,0,0)\n");
}

TEST(StartState, ALineOfAnotherWidthIsRefusedInEveryFile) {
  for (const char* table : {"history", "new_orders", "orders", "district", "customer", "stock"}) {
    SCOPED_TRACE(table);
    std::map<std::string, std::string> files = small_files();
    files[table] += "1,2\n";  // the line after the last: line 3 or 4
    Recorded recorded = record(files);
    ASSERT_FALSE(recorded.status.ok());
    const std::string& message = recorded.status.message();
    EXPECT_NE(message.find(std::string("start state: ")), std::string::npos) << message;
    EXPECT_NE(message.find(std::string(table) + ".csv line "), std::string::npos) << message;
    EXPECT_NE(message.find(" has 2 fields where its header has "), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace tpcc
