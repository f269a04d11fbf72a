// Status's kinds and Result's value-or-status, as the callers rely on them.
#include "common/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace common {
namespace {

// An empty message and the error number 0 are what success looks like to a caller that reads them
// without asking ok() first.
TEST(StatusTest, SuccessHasNoKindOfFailureNoTextAndNoErrorNumber) {
  Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.kind(), StatusKind::OK);
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(ok.error_number(), 0);
  EXPECT_FALSE(ok.is_failed() || ok.is_timed_out() || ok.is_interrupted() ||
               ok.is_closed_by_peer() || ok.is_bad_input() || ok.is_refused());
}

// Each constructor makes its kind, keeps its text as given and answers its own predicate only.
TEST(StatusTest, EachConstructorMakesItsKindAndOnlyItsPredicateHolds) {
  struct Case {
    Status status;
    StatusKind kind;
    const char* name;
  };
  // The checks after the loop pick cases by index, so a new case belongs at the end.
  const std::vector<Case> cases = {
      {Status::failure("cannot read a: No such file or directory", ENOENT), StatusKind::FAILED,
       "failed"},
      {Status::timed_out("no reply within 50 ms"), StatusKind::TIMED_OUT, "timed out"},
      {Status::interrupted("cannot send: interrupted", EINTR), StatusKind::INTERRUPTED,
       "interrupted"},
      {Status::closed_by_peer("connection closed by the server"), StatusKind::CLOSED_BY_PEER,
       "closed by the peer"},
      {Status::bad_input("port 'abc' is not a number"), StatusKind::BAD_INPUT, "bad input"},
      {Status::refused("ERROR: no such table: stock"), StatusKind::REFUSED, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status& s = c.status;
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.kind(), c.kind);
    EXPECT_STREQ(kind_name(s.kind()), c.name);
    EXPECT_EQ(s.is_failed(), c.kind == StatusKind::FAILED);
    EXPECT_EQ(s.is_timed_out(), c.kind == StatusKind::TIMED_OUT);
    EXPECT_EQ(s.is_interrupted(), c.kind == StatusKind::INTERRUPTED);
    EXPECT_EQ(s.is_closed_by_peer(), c.kind == StatusKind::CLOSED_BY_PEER);
    EXPECT_EQ(s.is_bad_input(), c.kind == StatusKind::BAD_INPUT);
    EXPECT_EQ(s.is_refused(), c.kind == StatusKind::REFUSED);
    // of_kind must agree with the named constructor for each kind of failure.
    EXPECT_EQ(Status::of_kind(c.kind, s.message()).kind(), c.kind);
  }
  EXPECT_EQ(cases[0].status.message(), "cannot read a: No such file or directory");
  EXPECT_EQ(cases[0].status.error_number(), ENOENT);
  EXPECT_EQ(cases[2].status.error_number(), EINTR);
  // timed_out takes no error number, so it reports 0.
  EXPECT_EQ(cases[1].status.error_number(), 0);
}

// An empty message is replaced, so a program that prints the line has something to show. A kind of
// OK given to of_kind becomes FAILED, so what was meant as a failure cannot pass for success.
TEST(StatusTest, AFailureAlwaysHasALineAndOkIsNoFailureKind) {
  EXPECT_EQ(Status::failure("").message(), "unknown error");
  EXPECT_EQ(Status::timed_out("").message(), "unknown error");
  Status odd = Status::of_kind(StatusKind::OK, "x");
  EXPECT_FALSE(odd.ok());
  EXPECT_TRUE(odd.is_failed());
}

// Both returns rely on Result's implicit constructors: the Status becomes a failure and the int a
// value, so '7' gives 7.
Result<int> parse_digit(char c) {
  // The text starts as a std::string because adding a char to a bare literal would move the
  // pointer instead of appending.
  if (c < '0' || c > '9') return Status::bad_input(std::string("'") + c + "' is not a digit");
  return c - '0';
}

// On success status() is ok too, so it can be passed on without asking ok() first.
TEST(ResultTest, HoldsTheValueOrTheStatusOfWhyThereIsNone) {
  Result<int> seven = parse_digit('7');
  ASSERT_TRUE(seven.ok());
  EXPECT_TRUE(seven.status().ok());
  EXPECT_EQ(seven.value(), 7);
  EXPECT_EQ(*seven, 7);

  Result<int> bad = parse_digit('x');
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(bad.status().is_bad_input());
  EXPECT_EQ(bad.status().message(), "'x' is not a digit");
}

// Status() picks the failure constructor, which swaps the ok status for a real failure; otherwise
// ok() would be false with no reason to report.
TEST(ResultTest, AnOkStatusIsNoValueAndStillAFailure) {
  Result<std::string> none = Status();
  EXPECT_FALSE(none.ok());
  EXPECT_TRUE(none.status().is_failed());
  EXPECT_EQ(none.status().message(), "a result without a value");
}

TEST(ResultTest, MoveOnlyValuesMoveOut) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made.ok());
  // The first star reaches the unique_ptr inside the Result, the second the int it owns.
  EXPECT_EQ(**made, 5);
  // std::move selects the value() overload for rvalues, which lets the pointer be moved out; a
  // unique_ptr cannot be copied from the others.
  std::unique_ptr<int> taken = std::move(made).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);
}

// EXPECT_DEATH runs the call in a child process and matches its standard error, where no_value
// prints the failure's message before it aborts.
TEST(ResultDeathTest, TheValueOfAFailureIsABugThatEndsTheProcess) {
  Result<int> bad = parse_digit('x');
  EXPECT_DEATH((void)bad.value(), "without a value: 'x' is not a digit");
}

}  // namespace
}  // namespace common
