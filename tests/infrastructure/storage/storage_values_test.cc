#include "infrastructure/storage/storage_values.h"

#include <gtest/gtest.h>

namespace drov::infrastructure::storage {
namespace {

using namespace std::chrono;

TEST(StorageValuesTest, TimesHaveOneWidthAndRoundTrip) {
  // 2026-01-02T03:04:05.5Z
  system_clock::time_point t = sys_days{year{2026} / 1 / 2} + 3h + 4min + 5s + 500ms;
  EXPECT_EQ(ToStorageTime(t), "2026-01-02T03:04:05.5000000+00:00");
  EXPECT_EQ(ParseStorageTime("2026-01-02T03:04:05.5000000+00:00").utc, floor<common::Ticks>(t));
  // Sub-tick precision is dropped, not rounded up into the next tick.
  EXPECT_EQ(ToStorageTime(t + 99ns), "2026-01-02T03:04:05.5000000+00:00");
  EXPECT_EQ(ToStorageTime(t + 100ns), "2026-01-02T03:04:05.5000001+00:00");
}

TEST(StorageValuesTest, TextThatIsNoTimeThrowsAnUnexpectedFailure) {
  EXPECT_THROW(ParseStorageTime("yesterday"), std::runtime_error);
}

}  // namespace
}  // namespace drov::infrastructure::storage
