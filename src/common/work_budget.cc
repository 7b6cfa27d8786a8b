#include "common/work_budget.h"

#include <time.h>

#include <utility>

#include "common/cancellation.h"

namespace drov::common {
namespace {

thread_local WorkBudgetScope* current_budget = nullptr;

constexpr std::chrono::milliseconds kCpuReadEvery{10};

std::string LimitText(std::chrono::milliseconds limit) {
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

WorkBudgetExceededError::WorkBudgetExceededError(std::chrono::milliseconds limit)
    : std::runtime_error("The work ran out of its time budget of " + LimitText(limit) + "."),
      limit_(limit) {}

WorkBudgetExceededError::WorkBudgetExceededError(uint64_t work_limit)
    : std::runtime_error("The work ran out of its budget of " + std::to_string(work_limit) +
                         " units."),
      work_limit_(work_limit) {}

WorkBudgetScope::WorkBudgetScope(std::chrono::milliseconds limit, Clock clock, std::stop_token stop,
                                 uint64_t work_limit)
    : limit_(limit),
      clock_(std::move(clock)),
      stop_(std::move(stop)),
      work_limit_(work_limit),
      outer_(current_budget) {
  deadline_ = Now() + limit_;
  current_budget = this;
}

WorkBudgetScope::~WorkBudgetScope() { current_budget = outer_; }

std::chrono::steady_clock::time_point WorkBudgetScope::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

bool WorkBudgetScope::Expired() const { return OutOfWork() || Now() >= deadline_; }

void ChargeWork(uint64_t units) noexcept {
  if (current_budget != nullptr) current_budget->Charge(units);
}

WorkBudgetScope::Clock ThreadCpuClock() {
  using std::chrono::steady_clock;
  auto read_cpu = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return steady_clock::time_point(std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
  };
  return [read_cpu, last_read = steady_clock::time_point(),
          cpu = steady_clock::time_point()]() mutable {
    steady_clock::time_point now = steady_clock::now();
    if (cpu == steady_clock::time_point() || now - last_read >= kCpuReadEvery) {
      last_read = now;
      cpu = read_cpu();
    }
    return cpu;
  };
}

bool WorkBudgetActive() noexcept { return current_budget != nullptr; }

WorkStopReason PollWorkBudget() noexcept {
  if (current_budget == nullptr) return WorkStopReason::kNone;
  if (current_budget->StopRequested()) return WorkStopReason::kCanceled;
  try {
    return current_budget->Expired() ? WorkStopReason::kOutOfTime : WorkStopReason::kNone;
  } catch (...) {
    return WorkStopReason::kNone;  // an injected clock that fails stops nothing
  }
}

void CheckWorkBudget() {
  if (current_budget == nullptr) return;
  if (current_budget->StopRequested()) throw OperationCanceledError();
  if (current_budget->OutOfWork()) throw WorkBudgetExceededError(current_budget->WorkLimit());
  if (current_budget->Expired()) throw WorkBudgetExceededError(current_budget->Limit());
}

}  // namespace drov::common
