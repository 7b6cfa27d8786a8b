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

}  // namespace drov::common

#endif  // DROV_COMMON_CANCELLATION_H_
