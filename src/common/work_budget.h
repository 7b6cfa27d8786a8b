#ifndef DROV_COMMON_WORK_BUDGET_H_
#define DROV_COMMON_WORK_BUDGET_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace drov::common {

/// Raised by a check of the calling thread's work budget once its time has
/// run out. Distinct from a failure: the caller gave up on the work, the
/// work did not go wrong.
class WorkBudgetExceededError : public std::runtime_error {
 public:
  /// The time ran out.
  explicit WorkBudgetExceededError(std::chrono::milliseconds limit);
  /// The work ran out: `work_limit` units were spent.
  explicit WorkBudgetExceededError(uint64_t work_limit);

  std::chrono::milliseconds Limit() const { return limit_; }
  /// The work limit that ran out; 0 when the time did.
  uint64_t WorkLimit() const { return work_limit_; }

 private:
  std::chrono::milliseconds limit_{0};
  uint64_t work_limit_ = 0;
};

/// Bounds the time a piece of work may take on the calling thread, for work
/// that has no natural bound of its own (pattern scans over machine-made
/// text), and lets a stop request reach code that takes no stop token. While
/// a scope lives, long-running loops below it (regex walks and single
/// searches, the syntax-tree parser) poll it between their steps. Scopes
/// nest: the inner one holds until it ends.
///
/// A scope may also bound the work done, counted in units that the work
/// reports (ChargeWork: the regex layer charges the bytes each search moves
/// over): that bound gives the same answer for the same input whatever the
/// load of the machine, while the time only guards against a hang. The work
/// bound is checked first.
///
/// The clock is injectable so that tests need not wait.
class WorkBudgetScope {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// `work_limit` 0 bounds the time alone.
  explicit WorkBudgetScope(std::chrono::milliseconds limit, Clock clock = nullptr,
                           std::stop_token stop = {}, uint64_t work_limit = 0);
  WorkBudgetScope(const WorkBudgetScope&) = delete;
  WorkBudgetScope& operator=(const WorkBudgetScope&) = delete;
  ~WorkBudgetScope();

  /// Whether the work or the time has run out (reads the clock).
  bool Expired() const;
  /// Whether the work has run out (no clock read).
  bool OutOfWork() const { return work_limit_ != 0 && work_spent_ >= work_limit_; }
  bool StopRequested() const { return stop_.stop_requested(); }
  std::chrono::milliseconds Limit() const { return limit_; }
  uint64_t WorkLimit() const { return work_limit_; }
  uint64_t WorkSpent() const { return work_spent_; }
  void Charge(uint64_t units) { work_spent_ += units; }

 private:
  std::chrono::steady_clock::time_point Now() const;

  std::chrono::milliseconds limit_;
  Clock clock_;
  std::stop_token stop_;
  std::chrono::steady_clock::time_point deadline_;
  uint64_t work_limit_;
  uint64_t work_spent_ = 0;
  WorkBudgetScope* outer_;
};

/// Adds work done to the calling thread's innermost budget; does nothing
/// (one thread-local read) without one.
void ChargeWork(uint64_t units) noexcept;

/// A clock for a WorkBudgetScope that counts the work the calling thread
/// does, not the time that passes: its CPU time. A loaded machine then
/// stops no work early. Reading a thread's CPU time is a system call (some
/// microseconds on a virtual machine) and budgets are checked before every
/// search, so the CPU time is read again only once 10 ms have passed on the
/// steady clock; in between the clock stands still, and a budget can run
/// over by that much. Each call returns a clock with state of its own: make
/// one per scope, on the thread that does the work.
WorkBudgetScope::Clock ThreadCpuClock();

/// Why the work of the calling thread's innermost budget must end now.
enum class WorkStopReason {
  kNone,
  kCanceled,
  kOutOfTime,
};

/// Whether a budget holds on the calling thread (one thread-local read).
bool WorkBudgetActive() noexcept;

/// Polls the calling thread's innermost budget: a stop request first, then
/// the clock; kNone with no budget. Safe to call from C callbacks (never
/// throws).
WorkStopReason PollWorkBudget() noexcept;

/// Throws OperationCanceledError once the innermost budget's stop token is
/// triggered and WorkBudgetExceededError once its time has run out; does
/// nothing (one thread-local read) with no budget.
void CheckWorkBudget();

}  // namespace drov::common

#endif  // DROV_COMMON_WORK_BUDGET_H_
