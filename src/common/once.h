#ifndef DROV_COMMON_ONCE_H_
#define DROV_COMMON_ONCE_H_

#include <atomic>
#include <mutex>
#include <utility>

namespace drov::common {

/// What std::once_flag is to std::call_once, for CallOnce. glibc ends every
/// first std::call_once with a futex wake-up system call whether or not a
/// thread waits, and a short run performs a dozen of them; an uncontended
/// mutex makes none.
class OnceFlag {
 public:
  OnceFlag() = default;
  OnceFlag(const OnceFlag&) = delete;
  OnceFlag& operator=(const OnceFlag&) = delete;

 private:
  template <typename Action>
  friend void CallOnce(OnceFlag& flag, Action&& action);

  std::atomic<bool> done_{false};
  std::mutex running_;
};

/// Runs `action` unless it has already finished for `flag`, as
/// std::call_once does: a second caller waits for the first, and an action
/// that throws counts as not run, so the next caller tries again.
template <typename Action>
void CallOnce(OnceFlag& flag, Action&& action) {
  if (flag.done_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(flag.running_);
  if (flag.done_.load(std::memory_order_relaxed)) return;
  std::forward<Action>(action)();
  flag.done_.store(true, std::memory_order_release);
}

}  // namespace drov::common

#endif  // DROV_COMMON_ONCE_H_
