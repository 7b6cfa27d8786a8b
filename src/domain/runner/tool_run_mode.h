#ifndef DROV_DOMAIN_RUNNER_TOOL_RUN_MODE_H_
#define DROV_DOMAIN_RUNNER_TOOL_RUN_MODE_H_

#include <cstdint>

namespace drov::domain::runner {

/// How a child's standard streams are handled.
enum class ToolRunMode : std::int32_t {
  /// Standard output and standard error are captured and returned.
  Buffered = 0,
  /// The child uses Drov's own standard streams; nothing is captured.
  Passthrough = 1,
  /// Run exactly like Passthrough; nothing creates an invocation with it.
  Streaming = 2,
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_TOOL_RUN_MODE_H_
