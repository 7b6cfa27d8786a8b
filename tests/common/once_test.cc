#include "common/once.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace drov::common {
namespace {

TEST(CallOnceTest, CallersArrivingTogetherRunTheActionOnceAndAllSeeItsResult) {
  OnceFlag flag;
  std::atomic<int> runs{0};
  int value = 0;  // written by the action only, read by every caller after CallOnce
  std::atomic<bool> go{false};
  std::vector<std::thread> callers;
  std::vector<int> seen(8, -1);
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      CallOnce(flag, [&] {
        ++runs;
        // Long enough that the other callers arrive while it runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = 42;
      });
      seen[i] = value;
    });
  }
  go = true;
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(seen, std::vector<int>(8, 42));
}

TEST(CallOnceTest, AnActionThatThrowsCountsAsNotRun) {
  OnceFlag flag;
  int runs = 0;
  EXPECT_THROW(CallOnce(flag, [&] {
                 ++runs;
                 throw std::runtime_error("first try fails");
               }),
               std::runtime_error);
  CallOnce(flag, [&] { ++runs; });
  CallOnce(flag, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace drov::common
