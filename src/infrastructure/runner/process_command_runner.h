#ifndef DROV_INFRASTRUCTURE_RUNNER_PROCESS_COMMAND_RUNNER_H_
#define DROV_INFRASTRUCTURE_RUNNER_PROCESS_COMMAND_RUNNER_H_

#include <chrono>
#include <stop_token>

#include "application/ports/command_runner.h"

namespace drov::infrastructure::runner {

/// Runs one child process per call with vfork and execve: the program (a
/// name looked up once in PATH) is started directly with its argument list (no
/// shell interprets anything; compound lines arrive already wrapped in the
/// shell interpreter's -c).
///
/// Every child gets a process group of its own, an empty signal mask and
/// default signal dispositions, so that a time-out or cancellation reaches
/// the whole tree and so that signals the caller blocks for its own use never
/// leak into the child; on Linux it also gets SIGKILL when Drov dies, so a
/// Drov killed outright leaves no wrapped command running. The tree gets
/// SIGTERM first and SIGKILL 500 ms later (at once when it is gone before): a
/// Drov inside the tree, whose own child runs in another group, needs that
/// time to end its child.
///
/// Buffered mode: standard input is /dev/null (under `serve` Drov's own
/// standard input carries the protocol), standard output and standard error
/// are pipes read concurrently while the child runs. Passthrough and
/// Streaming mode: the child inherits Drov's three streams; when Drov owns
/// the terminal, the terminal is handed to the child's group for the run so
/// that the child can read from it and receives Ctrl+C itself.
///
/// After the child has exited (or was killed), its pipes are read for at most
/// `drain_limit`: a descendant that keeps a pipe open cannot hold Drov.
/// Stateless; one instance serves concurrent calls.
class ProcessCommandRunner final : public application::ports::ICommandRunner {
 public:
  static constexpr std::chrono::milliseconds kDefaultDrainLimit{2000};

  ProcessCommandRunner() = default;
  explicit ProcessCommandRunner(std::chrono::milliseconds drain_limit)
      : drain_limit_(drain_limit) {}

  common::Result<domain::runner::CommandOutput> Run(
      const domain::runner::CommandInvocation& invocation, std::stop_token cancel) const override;

  common::Result<domain::runner::CommandOutput> RunAlongside(
      const domain::runner::CommandInvocation& invocation, std::stop_token cancel,
      const AlongsideWork& while_running) const override;

 private:
  common::Result<domain::runner::CommandOutput> RunWith(
      const domain::runner::CommandInvocation& invocation, std::stop_token cancel,
      const AlongsideWork* while_running) const;

  std::chrono::milliseconds drain_limit_ = kDefaultDrainLimit;
};

}  // namespace drov::infrastructure::runner

#endif  // DROV_INFRASTRUCTURE_RUNNER_PROCESS_COMMAND_RUNNER_H_
