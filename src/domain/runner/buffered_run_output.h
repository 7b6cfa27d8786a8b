#ifndef DROV_DOMAIN_RUNNER_BUFFERED_RUN_OUTPUT_H_
#define DROV_DOMAIN_RUNNER_BUFFERED_RUN_OUTPUT_H_

#include <string>

namespace drov::domain::runner {

/// What a buffered run through the command runner service hands back: the
/// final text for the caller to print and the child's exit code (124 after a
/// time-out).
struct BufferedRunOutput {
  std::string text;
  int exit_code = 0;
  /// `text` is what the command printed, byte for byte: a caller prints it
  /// as it is. Otherwise it is Drov's text, whose last line a caller ends
  /// with a line feed.
  bool as_printed = false;

  friend bool operator==(const BufferedRunOutput&, const BufferedRunOutput&) = default;
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_BUFFERED_RUN_OUTPUT_H_
