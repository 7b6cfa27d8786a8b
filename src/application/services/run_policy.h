#ifndef DROV_APPLICATION_SERVICES_RUN_POLICY_H_
#define DROV_APPLICATION_SERVICES_RUN_POLICY_H_

// How long a command Drov runs for someone may take. One place for what `-c`,
// `-t`, the tool commands (`drov git …`) and `drov serve`'s shell tool decide
// about time-outs, so the four cannot drift apart.

#include <chrono>
#include <optional>
#include <string_view>

#include "domain/runner/command_invocation.h"

namespace drov::application::services {

/// The time-out rules of a run. Callers say where the run comes from (a
/// command line, a tool command, the MCP shell tool) and whether the agent
/// that started Drov keeps the time-out itself; the policy keeps no state.
class RunPolicy {
 public:
  /// A command line or tool run without a time-out of its own.
  static constexpr std::chrono::milliseconds kCommandTimeout =
      domain::runner::CommandInvocation::kDefaultTimeout;
  /// Installing packages takes longer than most commands.
  static constexpr std::chrono::milliseconds kPackageManagerTimeout = std::chrono::minutes(10);
  /// `drov serve`'s shell tool without a `timeoutMs` of the call's own.
  static constexpr std::chrono::milliseconds kServeShellTimeout = std::chrono::seconds(120);
  /// No time-out of Drov's: the agent's own limit ends the run.
  static constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

  /// Whether `program` names a package manager (npm, pnpm, yarn, bun, npx,
  /// corepack) by its file name without directory and extension, compared
  /// exactly: `/usr/bin/npm` and `npm.cmd` do, `NPM` does not.
  static bool IsPackageManager(std::string_view program);

  /// The time-out of a `-c` line or a `-t` program whose first word is
  /// `program`: none where the agent owns it, 10 minutes for a package
  /// manager, else 30 seconds.
  static std::chrono::milliseconds CommandLineTimeout(std::string_view program,
                                                      bool agent_owns_timeout);

  /// The time-out of a tool command (`drov git …`): 30 seconds whatever the
  /// tool runs, none where the agent owns it.
  static std::chrono::milliseconds ToolTimeout(bool agent_owns_timeout);

  /// A time-out the caller gave in milliseconds: none when absent, the
  /// value when greater than 0; a value of 0 or less is refused (nullopt in
  /// `value`, `refused` set) and nothing may run.
  struct Override {
    std::optional<std::chrono::milliseconds> value;
    bool refused = false;
  };
  static Override FromMilliseconds(std::optional<int> milliseconds);
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_RUN_POLICY_H_
