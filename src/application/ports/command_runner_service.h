#ifndef DROV_APPLICATION_PORTS_COMMAND_RUNNER_SERVICE_H_
#define DROV_APPLICATION_PORTS_COMMAND_RUNNER_SERVICE_H_

#include <stop_token>

#include "common/result.h"
#include "domain/runner/buffered_run_output.h"
#include "domain/runner/command_invocation.h"
#include "domain/runner/compression_options.h"

namespace drov::application::ports {

/// Runs a command for an agent or user and turns it into what they get back.
/// Safe for concurrent calls.
class ICommandRunnerService {
 public:
  virtual ~ICommandRunnerService() = default;

  /// Captures the output, reduces and filters it, records metrics and
  /// appends the saving footer. Fails with the process runner's error
  /// ("PROCESS_START_FAILED", "CANCELLED") or "NO_COMPRESSOR"; a time-out is
  /// a success with exit code 124 and the time-out line in the text.
  virtual common::Result<domain::runner::BufferedRunOutput> RunBuffered(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CompressionOptions& options, std::stop_token cancel) const = 0;

  /// Lets the child use Drov's own streams and records only its metrics.
  /// Returns the child's exit code (124 after a time-out).
  virtual common::Result<int> RunPassthrough(const domain::runner::CommandInvocation& invocation,
                                             std::stop_token cancel) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_COMMAND_RUNNER_SERVICE_H_
