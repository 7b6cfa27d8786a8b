#ifndef DROV_COMMON_CANCELLATION_H_
#define DROV_COMMON_CANCELLATION_H_

#include <atomic>
#include <stdexcept>
#include <stop_token>

namespace drov::common {

/// Raised when an operation stops because its stop token was triggered. The
/// command-line layer turns it into exit code 1 without a message.
class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
};

/// Throws OperationCanceledError when the token has been triggered.
inline void ThrowIfCancellationRequested(const std::stop_token& token) {
  if (token.stop_requested()) throw OperationCanceledError();
}

namespace detail {
inline std::atomic<void (*)()> before_blocking_wait{nullptr};
inline std::atomic<int (*)()> before_polling_wait{nullptr};
inline std::atomic<void (*)()> take_stop_signal{nullptr};
}  // namespace detail

/// Sets what runs before a wait that may block (for input, a child, a busy
/// database); null for nothing. The command-line layer uses it to make the
/// signals that trigger a stop token do so only from the first wait on.
inline void SetBeforeBlockingWait(void (*hook)()) {
  detail::before_blocking_wait.store(hook, std::memory_order_release);
}

/// Called by code about to wait on something outside the process.
inline void BeforeBlockingWait() {
  if (void (*hook)() = detail::before_blocking_wait.load(std::memory_order_acquire)) hook();
}

/// Sets what a wait that polls descriptors uses instead of the hook above:
/// `prepare` returns a descriptor that becomes readable while a signal that
/// triggers the stop token is pending (or -1 when it has none), and `take`
/// takes that signal and triggers the token. Null for neither. Such a wait
/// needs no thread to hear the signals.
inline void SetPollingWait(int (*prepare)(), void (*take)()) {
  detail::take_stop_signal.store(take, std::memory_order_release);
  detail::before_polling_wait.store(prepare, std::memory_order_release);
}

/// Called by code about to wait with poll(): a descriptor to poll beside its
/// own, or -1 when BeforeBlockingWait has done what is needed instead. When
/// it is readable, call TakeStopSignal.
inline int BeforePollingWait() {
  if (int (*prepare)() = detail::before_polling_wait.load(std::memory_order_acquire)) {
    if (const int fd = prepare(); fd >= 0) return fd;
  }
  BeforeBlockingWait();
  return -1;
}

/// Takes the pending signal that made BeforePollingWait's descriptor
/// readable and triggers the stop token.
inline void TakeStopSignal() {
  if (void (*take)() = detail::take_stop_signal.load(std::memory_order_acquire)) take();
}

}  // namespace drov::common

#endif  // DROV_COMMON_CANCELLATION_H_
