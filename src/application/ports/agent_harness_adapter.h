#ifndef DROV_APPLICATION_PORTS_AGENT_HARNESS_ADAPTER_H_
#define DROV_APPLICATION_PORTS_AGENT_HARNESS_ADAPTER_H_

#include <optional>
#include <string_view>

#include "domain/hooks/agent_hook_input.h"
#include "domain/hooks/agent_hook_output.h"
#include "domain/hooks/harness_capability.h"
#include "domain/hooks/hook_decision.h"

namespace drov::application::ports {

/// One agent's dialect of the pre-tool-use hook: recognises the agent's
/// payloads and renders a decision as the agent's reply. Implementations
/// keep no per-call state, so one instance serves the whole process.
class IAgentHarnessAdapter {
 public:
  virtual ~IAgentHarnessAdapter() = default;

  /// The agent key: the value of `--agent` and the registry key.
  virtual std::string_view Key() const = 0;
  virtual domain::hooks::HarnessCapability Capability() const = 0;

  /// The neutral request, or none when the payload is not this agent's.
  /// `payload` may be any JSON value and is never null. Some dialects throw
  /// on members of unexpected JSON types; the hook command reports that.
  virtual std::optional<domain::hooks::AgentHookInput> Parse(
      const domain::hooks::JsonPayload& payload) const = 0;

  /// The agent's reply to `decision`, made for `input`.
  virtual domain::hooks::AgentHookOutput Format(
      const domain::hooks::HookDecision& decision,
      const domain::hooks::AgentHookInput& input) const = 0;

  /// Whether the agent is present on this machine.
  virtual bool IsAvailable() const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_AGENT_HARNESS_ADAPTER_H_
