#ifndef DROV_CLI_COMMANDS_HOOK_COMMAND_H_
#define DROV_CLI_COMMANDS_HOOK_COMMAND_H_

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "application/ports/harness_registry.h"
#include "application/ports/hook_io.h"
#include "application/services/hook_service.h"
#include "cli/command_line/command.h"

namespace drov::cli::commands {

/// `drov hook [--agent <key>]`: answers an agent's pre-tool-use call. Reads
/// the payload from standard input, lets the named adapter (or the first one
/// that recognises the payload) parse it, asks the hook service and prints
/// the adapter's reply, if any, as one line. A payload of another event, or
/// whose working directory is no directory, passes with no reply. The agent's call must never
/// break on Drov's account, so every failure is one "drov hook: " line on
/// standard error and the exit code is 0. The services are built only when
/// the action runs, through the providers.
class HookCommand {
 public:
  using HookIoProvider = std::function<const application::ports::IHookIo&()>;
  using RegistryProvider = std::function<const application::ports::IHarnessRegistry&()>;
  using ServiceProvider = std::function<const application::services::HookService&()>;

  /// The adapter chosen for a payload and what it made of it; either may be
  /// absent, and then the call passes silently.
  struct Resolution {
    const application::ports::IAgentHarnessAdapter* adapter = nullptr;
    std::optional<domain::hooks::AgentHookInput> input;
  };

  HookCommand(HookIoProvider hook_io, RegistryProvider registry, ServiceProvider service)
      : hook_io_(std::move(hook_io)),
        registry_(std::move(registry)),
        service_(std::move(service)) {}

  Command Build() const;

  /// With `agent`, only that adapter is asked (an unknown key is reported on
  /// standard error); without, every adapter in registration order until one
  /// accepts. Throws what an adapter's Parse throws.
  static Resolution ResolveAdapterAndInput(const application::ports::IHarnessRegistry& registry,
                                           const domain::hooks::JsonPayload& payload,
                                           const std::optional<std::string>& agent);

 private:
  int Run(const std::optional<std::string>& agent, std::stop_token stop) const;

  HookIoProvider hook_io_;
  RegistryProvider registry_;
  ServiceProvider service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_HOOK_COMMAND_H_
