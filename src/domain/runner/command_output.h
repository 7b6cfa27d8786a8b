#ifndef DROV_DOMAIN_RUNNER_COMMAND_OUTPUT_H_
#define DROV_DOMAIN_RUNNER_COMMAND_OUTPUT_H_

#include <chrono>
#include <string>
#include <utility>

namespace drov::domain::runner {

/// What one process run produced. The stream members are named *_text because
/// `stdout` and `stderr` are macros of the C library.
struct CommandOutput {
  /// The exit code a run reports when its time-out ended it.
  static constexpr int kTimedOutExitCode = 124;

  /// Captured standard output; empty when nothing was captured.
  std::string stdout_text;
  /// Captured standard error.
  std::string stderr_text;
  /// The child's exit code (128 plus the signal number when a signal ended
  /// it); 124 after a time-out.
  int exit_code = 0;
  /// The measured run time.
  std::chrono::nanoseconds duration{0};
  /// The run was ended by its time-out.
  bool was_timed_out = false;

  static CommandOutput Captured(std::string stdout_text, std::string stderr_text, int exit_code,
                                std::chrono::nanoseconds duration) {
    return CommandOutput{std::move(stdout_text), std::move(stderr_text), exit_code, duration,
                         false};
  }

  /// A run that its time-out ended: exit code 124 whatever the child's own
  /// code would have been. The duration comes first.
  static CommandOutput CreateTimedOut(std::chrono::nanoseconds duration, std::string stdout_text,
                                      std::string stderr_text) {
    return CommandOutput{std::move(stdout_text), std::move(stderr_text), kTimedOutExitCode,
                         duration, true};
  }

  /// The two streams as one text: standard output, a line feed only when it
  /// has text that does not end in one, and standard error; either alone
  /// when the other is empty. (A run whose invocation joins its streams has
  /// them in standard output already, in the order they were written.)
  std::string CombinedText() const;

  friend bool operator==(const CommandOutput&, const CommandOutput&) = default;
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_COMMAND_OUTPUT_H_
