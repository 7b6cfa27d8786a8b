#include "common/work_budget.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "common/cancellation.h"
#include "common/regex.h"

namespace drov::common {
namespace {

using std::chrono::milliseconds;

// Every way of walking a text's matches stops once the calling thread's
// budget is spent, and runs unbounded outside a budget.
TEST(WorkBudgetTest, RegexWalksStopWhenTheBudgetIsSpent) {
  static const Regex word("\\w+");
  const std::string text = "alpha beta gamma delta";
  struct Walk {
    std::string_view name;
    std::function<void()> run;
  };
  const Walk walks[] = {
      {"VisitMatches", [&] { word.VisitMatches(text, [](const RegexMatch&) { return true; }); }},
      {"Matches", [&] { word.Matches(text); }},
      {"Replace", [&] { word.Replace(text, "x"); }},
      {"MatchFirst over a subject", [&] { word.MatchFirst(RegexSubject(text), 0); }},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    EXPECT_NO_THROW(walk.run());
    WorkBudgetScope spent(milliseconds(0));
    EXPECT_THROW(walk.run(), WorkBudgetExceededError);
  }
}

// The check sits between searches: a walk gets as far as its time allows.
TEST(WorkBudgetTest, AWalkStopsBetweenMatchesAtTheDeadline) {
  auto now = std::chrono::steady_clock::time_point();
  WorkBudgetScope budget(milliseconds(3), [&] { return now += milliseconds(1); });
  int visited = 0;
  EXPECT_THROW(Regex("\\w").VisitMatches("abcdefgh", [&](const RegexMatch&) { return ++visited, true; }),
               WorkBudgetExceededError);
  EXPECT_EQ(visited, 2);
}

// A work budget counts the bytes each search moves over, whatever the
// clock says: a walk ends at the same match every time, and a budget large
// enough lets every walk finish.
TEST(WorkBudgetTest, AWorkBudgetEndsAWalkAtTheSameMatchWhateverTheClock) {
  const std::string text = "one two three four five six seven eight";
  auto walk = [&](uint64_t work_limit, WorkBudgetScope::Clock clock) {
    WorkBudgetScope budget(std::chrono::hours(1), std::move(clock), {}, work_limit);
    int visited = 0;
    try {
      Regex("\\w+").VisitMatches(text, [&](const RegexMatch&) { return ++visited, true; });
    } catch (const WorkBudgetExceededError& exceeded) {
      EXPECT_EQ(exceeded.WorkLimit(), work_limit);
      return -visited;
    }
    return visited;
  };
  auto fast = [] { return std::chrono::steady_clock::time_point(); };
  auto slow = [now = std::chrono::steady_clock::time_point()]() mutable {
    return now += std::chrono::minutes(1);  // a busy machine: every read a minute later
  };
  // "one" (3 bytes), " two" (4), " three" (6): 13 bytes, spent by the third search.
  EXPECT_EQ(walk(13, fast), -3);
  EXPECT_EQ(walk(13, slow), -3);
  EXPECT_EQ(walk(1000, slow), 8);
  // Outside a budget nothing is counted, and charging nothing fails.
  EXPECT_NO_THROW(ChargeWork(1'000'000));
}

// The CPU clock counts the work the thread does: time spent waiting costs
// nothing, time spent computing runs the budget out.
TEST(WorkBudgetTest, TheCpuClockCountsWorkNotWaiting) {
  WorkBudgetScope budget(milliseconds(30), ThreadCpuClock());
  std::this_thread::sleep_for(milliseconds(80));
  EXPECT_EQ(PollWorkBudget(), WorkStopReason::kNone);
  auto gave_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  volatile uint64_t spin = 0;
  while (PollWorkBudget() == WorkStopReason::kNone && std::chrono::steady_clock::now() < gave_up_at) {
    for (int i = 0; i < 10000; ++i) spin = spin + 1;
  }
  EXPECT_EQ(PollWorkBudget(), WorkStopReason::kOutOfTime);
}

TEST(WorkBudgetTest, ScopesNestAndEnd) {
  EXPECT_EQ(PollWorkBudget(), WorkStopReason::kNone);
  {
    WorkBudgetScope outer(milliseconds(0));
    EXPECT_EQ(PollWorkBudget(), WorkStopReason::kOutOfTime);
    {
      WorkBudgetScope inner(std::chrono::hours(1));
      EXPECT_EQ(PollWorkBudget(), WorkStopReason::kNone);
      EXPECT_NO_THROW(CheckWorkBudget());
    }
    EXPECT_EQ(PollWorkBudget(), WorkStopReason::kOutOfTime);
    try {
      CheckWorkBudget();
      ADD_FAILURE() << "no error";
    } catch (const WorkBudgetExceededError& error) {
      EXPECT_EQ(error.Limit(), milliseconds(0));
    }
  }
  EXPECT_EQ(PollWorkBudget(), WorkStopReason::kNone);
  EXPECT_NO_THROW(CheckWorkBudget());
}

// A stop request reaches work that takes no stop token through its budget,
// and wins over time that has also run out.
TEST(WorkBudgetTest, AStopRequestEndsTheWorkAsCancellation) {
  std::stop_source source;
  WorkBudgetScope budget(milliseconds(0), nullptr, source.get_token());
  EXPECT_EQ(PollWorkBudget(), WorkStopReason::kOutOfTime);
  source.request_stop();
  EXPECT_EQ(PollWorkBudget(), WorkStopReason::kCanceled);
  EXPECT_THROW(CheckWorkBudget(), OperationCanceledError);
  EXPECT_THROW(Regex("\\w").Matches("abc"), OperationCanceledError);
}

// One search that never matches but tries every start position, each
// scanning to the end of the text (an unclosed "class A(" repeated), is
// quadratic: a megabyte takes about a minute. The budget ends it part-way,
// whatever calls the search and with or without JIT. (The closing bracket
// has two forms, so that PCRE2 cannot fail fast by looking for one that
// the text lacks, as it does for shorter texts.)
TEST(WorkBudgetTest, ASingleLongSearchEndsWhenTheWorkMustStop) {
  const Regex unclosed("\\bclass\\s+(\\w+)\\s*\\(([^)\\]]*)(?:\\)|\\])");
  auto repeated = [](size_t size) {
    std::string text;
    while (text.size() < size) text += "class A(";
    return text;
  };
  const std::string text = repeated(256 * 1024);
  struct Search {
    std::string_view name;
    std::function<void()> run;
  };
  const Search searches[] = {
      {"IsMatch", [&] { unclosed.IsMatch(text); }},
      {"MatchFirst", [&] { unclosed.MatchFirst(text); }},
      {"MatchFirst over a subject", [&] { unclosed.MatchFirst(RegexSubject(text), 0); }},
      {"VisitMatches", [&] { unclosed.VisitMatches(text, [](const RegexMatch&) { return true; }); }},
  };
  for (bool jit : {false, true}) {
    regex_internal::SetJitEnabledForTesting(jit);
    for (const Search& search : searches) {
      SCOPED_TRACE(std::string(search.name) + (jit ? " with JIT" : " interpreted"));
      // Whatever checks the walk makes before the search passes: only the
      // search itself can see that time has run out.
      {
        auto now = std::chrono::steady_clock::time_point();
        WorkBudgetScope budget(milliseconds(2), [&] { return now += milliseconds(1); });
        EXPECT_THROW(search.run(), WorkBudgetExceededError);
      }
      std::stop_source source;
      WorkBudgetScope ample(std::chrono::hours(1), nullptr, source.get_token());
      source.request_stop();
      EXPECT_THROW(search.run(), OperationCanceledError);
    }
  }
  regex_internal::SetJitEnabledForTesting(true);
  EXPECT_FALSE(unclosed.IsMatch(repeated(8 * 1024)));  // with no budget it runs to its end
}

}  // namespace
}  // namespace drov::common
