#ifndef DROV_COMMON_IN_ORDER_WORKERS_H_
#define DROV_COMMON_IN_ORDER_WORKERS_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace drov::common {

/// Produces `count` results on up to `threads` threads and hands them to
/// `consume` on the calling thread in index order, as a plain loop
/// `consume(i, produce(i))` would. Workers run at most two results per
/// thread ahead of `consume`, so memory stays bounded whatever `count` is.
///
/// `produce` must be safe to call from several threads at once; `consume`
/// is called on the caller's thread only. A failure of `produce(i)` is
/// thrown from the call once results 0..i-1 are consumed; a failure of
/// either ends the work: no further item is started, those under way are
/// finished and dropped. With `threads` <= 1 everything runs on the
/// caller's thread.
template <typename Produce, typename Consume>
void RunInOrder(size_t count, size_t threads, Produce produce, Consume consume) {
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) consume(i, produce(i));
    return;
  }
  using Result = decltype(produce(size_t{0}));
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
  };
  const size_t window = 2 * threads;
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;      // the next index a worker takes
  size_t consumed = 0;  // indexes below this one are consumed
  bool quit = false;

  auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return quit || next >= count || next < consumed + window; });
      if (quit || next >= count) return;
      size_t i = next++;
      lock.unlock();
      Slot slot;
      try {
        slot.result.emplace(produce(i));
      } catch (...) {
        slot.failure = std::current_exception();
      }
      lock.lock();
      slots[i % window] = std::move(slot);
      changed.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  // Declared after the workers, so it runs first: workers are told to stop
  // before they are joined, whichever way the loop is left, a thread that
  // failed to start included.
  struct Quit {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& quit;
    ~Quit() {
      std::lock_guard lock(mutex);
      quit = true;
      changed.notify_all();
    }
  };
  Quit stop_workers{mutex, changed, quit};
  workers.reserve(threads);
  for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);

  for (size_t i = 0; i < count; ++i) {
    Slot slot;
    {
      std::unique_lock lock(mutex);
      Slot& ready = slots[i % window];
      changed.wait(lock, [&] { return ready.result.has_value() || ready.failure != nullptr; });
      slot = std::move(ready);
      ready = Slot{};
      consumed = i + 1;
      changed.notify_all();
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    consume(i, std::move(*slot.result));
  }
}

}  // namespace drov::common

#endif  // DROV_COMMON_IN_ORDER_WORKERS_H_
