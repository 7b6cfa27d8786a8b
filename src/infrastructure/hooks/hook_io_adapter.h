#ifndef DROV_INFRASTRUCTURE_HOOKS_HOOK_IO_ADAPTER_H_
#define DROV_INFRASTRUCTURE_HOOKS_HOOK_IO_ADAPTER_H_

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

#include "application/ports/hook_io.h"

namespace drov::infrastructure::hooks {

/// Reads the hook payload: at most 1 MiB of standard input, parsed as one
/// strict JSON document (no comments or trailing commas, nesting at most 64
/// deep, nothing but white space after the value). The cap bounds time and
/// memory on a runaway input; bytes past it are never consumed.
class HookIoAdapter : public application::ports::IHookIo {
 public:
  static constexpr std::size_t kLimitBytes = 1048576;
  static constexpr int kMaxDepth = 64;

  /// Reads from `input_fd` (standard input unless a test hands another).
  explicit HookIoAdapter(int input_fd = 0) : input_fd_(input_fd) {}

  /// Any failure (empty or invalid input, input cut off by the cap, a read
  /// error, cancellation) writes "drov hook: failed to read stdin: " and the
  /// message on standard error and gives none.
  std::optional<domain::hooks::JsonPayload> ReadStdin(std::stop_token stop) const override;

  /// Parses `text` as the reader does; throws on invalid or too deep JSON.
  static domain::hooks::JsonPayload ParsePayload(const std::string& text);

 private:
  /// A forward-only reader over a file descriptor that reports end of input
  /// once `limit` bytes have been read, without touching the descriptor.
  class LimitedStream {
   public:
    LimitedStream(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}

    /// Reads up to `count` bytes within the allowance; 0 means the end of
    /// input or of the allowance. Waits for input in short slices so a stop
    /// request is seen; throws on a read error or a stop request.
    std::size_t Read(char* buffer, std::size_t count, const std::stop_token& stop);

   private:
    int fd_;
    std::size_t limit_;
    std::size_t read_ = 0;
  };

  std::string ReadAll(const std::stop_token& stop) const;

  int input_fd_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_HOOK_IO_ADAPTER_H_
