#ifndef DROV_COMMON_CANCELLATION_H_
#define DROV_COMMON_CANCELLATION_H_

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

}  // namespace drov::common

#endif  // DROV_COMMON_CANCELLATION_H_
