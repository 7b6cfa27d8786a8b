#include "common/result.h"

#include <gtest/gtest.h>

namespace drov::common {
namespace {

TEST(ResultTest, OkHoldsValueAndRefusesError) {
  auto r = Result<int>::Ok(42);
  EXPECT_TRUE(r.IsOk());
  EXPECT_EQ(r.Value(), 42);
  try {
    (void)r.Error();
    FAIL() << "expected a throw";
  } catch (const InvalidOperationError& e) {
    EXPECT_STREQ(e.what(), "Result is not Fail.");
  }
}

TEST(ResultTest, FailHoldsErrorAndRefusesValue) {
  auto r = Result<int>::Fail(Error("X", "m"));
  EXPECT_FALSE(r.IsOk());
  EXPECT_EQ(r.Error(), Error("X", "m"));
  try {
    (void)r.Value();
    FAIL() << "expected a throw";
  } catch (const InvalidOperationError& e) {
    EXPECT_STREQ(e.what(), "Result is not Ok.");
  }
}

TEST(ResultTest, EqualityIsOrdinal) {
  EXPECT_EQ(Error("CODE", "msg"), Error("CODE", "msg"));
  EXPECT_NE(Error("CODE", "msg"), Error("code", "msg"));
  EXPECT_EQ(Unit{}, Unit{});
  EXPECT_EQ(Result<Unit>::Ok(Unit{}), Result<Unit>::Ok(Unit{}));
  EXPECT_NE(Result<int>::Ok(1), Result<int>::Fail(Error("a", "b")));
}

}  // namespace
}  // namespace drov::common
