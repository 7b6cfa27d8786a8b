#ifndef DROV_APPLICATION_PORTS_COMMAND_RUNNER_H_
#define DROV_APPLICATION_PORTS_COMMAND_RUNNER_H_

#include <functional>
#include <stop_token>

#include "common/result.h"
#include "domain/runner/command_invocation.h"
#include "domain/runner/command_output.h"

namespace drov::application::ports {

/// Starts one child process for an invocation, enforces its time-out and
/// reports what it produced. A non-zero exit code is a successful result; a
/// time-out is a successful result with exit code 124. Failures: the child
/// could not be started ("PROCESS_START_FAILED") or the caller cancelled the
/// wait ("CANCELLED", the child's process tree killed). Safe for concurrent
/// calls.
class ICommandRunner {
 public:
  virtual ~ICommandRunner() = default;

  virtual common::Result<domain::runner::CommandOutput> Run(
      const domain::runner::CommandInvocation& invocation, std::stop_token cancel) const = 0;

  /// Work done while a child runs. `child_running` answers whether the child
  /// has not exited yet, for work worth doing only while it still runs.
  using AlongsideWork = std::function<void(const std::function<bool()>& child_running)>;

  /// Run, calling `while_running` on the calling thread once the child has
  /// started, before its output is read: work the run does not depend on
  /// overlaps the run instead of following it. The child's output waits in
  /// its pipes meanwhile, and the run's end is seen only after the call.
  /// Not called when the child cannot be started; must not throw. A runner
  /// without a child of its own calls it after the run.
  virtual common::Result<domain::runner::CommandOutput> RunAlongside(
      const domain::runner::CommandInvocation& invocation, std::stop_token cancel,
      const AlongsideWork& while_running) const {
    common::Result<domain::runner::CommandOutput> run = Run(invocation, cancel);
    if (run.IsOk()) while_running([] { return false; });
    return run;
  }
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_COMMAND_RUNNER_H_
