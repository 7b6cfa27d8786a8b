#include "common/in_order_workers.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace drov::common {
namespace {

using ::testing::ElementsAre;

// Results come back in index order however long each takes, on the
// caller's thread, and from several threads when asked for.
TEST(InOrderWorkersTest, ResultsAreConsumedInIndexOrderOnTheCallersThread) {
  for (size_t threads : {0u, 1u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> produced_elsewhere{0};
    std::vector<size_t> order;
    RunInOrder(
        40, threads,
        [&](size_t i) {
          if (std::this_thread::get_id() != caller) ++produced_elsewhere;
          // Early items take longest, so later ones finish first.
          std::this_thread::sleep_for(std::chrono::microseconds(i % 4 == 0 ? 2000 : 10));
          return i * 10;
        },
        [&](size_t i, size_t value) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          EXPECT_EQ(value, i * 10);
          order.push_back(i);
        });
    ASSERT_EQ(order.size(), 40u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(produced_elsewhere > 0, threads > 1);
  }
}

// A failure surfaces once everything before it is consumed; nothing after it
// is consumed, and workers stop taking items soon after.
TEST(InOrderWorkersTest, AFailureIsThrownInItsPlaceAndEndsTheWork) {
  for (size_t threads : {1u, 3u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::atomic<size_t> started{0};
    std::vector<size_t> consumed;
    EXPECT_THROW(RunInOrder(
                     1000, threads,
                     [&](size_t i) {
                       ++started;
                       if (i == 5) throw std::runtime_error("boom");
                       return i;
                     },
                     [&](size_t i, size_t) { consumed.push_back(i); }),
                 std::runtime_error);
    EXPECT_THAT(consumed, ElementsAre(0u, 1u, 2u, 3u, 4u));
    // At most two items per thread run ahead of the one that failed.
    EXPECT_LE(started.load(), 6 + 2 * threads);
  }
}

TEST(InOrderWorkersTest, AFailingConsumerStopsTheWorkers) {
  std::atomic<size_t> started{0};
  EXPECT_THROW(RunInOrder(
                   1000, 4,
                   [&](size_t i) {
                     ++started;
                     return i;
                   },
                   [&](size_t i, size_t) {
                     if (i == 2) throw std::logic_error("stop");
                   }),
               std::logic_error);
  EXPECT_LE(started.load(), 3u + 2 * 4);
}

}  // namespace
}  // namespace drov::common
