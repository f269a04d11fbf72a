// The lines load_libpq gives when libpq cannot be had, shown on files that are not libpq.
#include "refserver/postgres/libpq_on_demand.h"

#include <gtest/gtest.h>

#include <string>

namespace refserver {
namespace {

TEST(LibpqOnDemandTest, LoadsLibpqAndSaysWhatIsMissingOfAnyOtherFile) {
  const common::Status loaded = load_libpq();
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_TRUE(try_libpq_file("libpq.so.5").ok());

  const common::Status missing = try_libpq_file("libno-such-library-for-refserver.so.1");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.is_failed());
  const std::string prefix = "cannot load libno-such-library-for-refserver.so.1: ";
  EXPECT_EQ(missing.message().rfind(prefix, 0), 0u) << missing.message();
  EXPECT_GT(missing.message().size(), prefix.size()) << "the loader's message follows";

  // A library that is there but is not libpq lacks the first function the engine calls.
  const common::Status not_libpq = try_libpq_file("libc.so.6");
  ASSERT_FALSE(not_libpq.ok());
  EXPECT_EQ(not_libpq.message(), "cannot load libc.so.6: it has no function PQcancel");
}

}  // namespace
}  // namespace refserver
