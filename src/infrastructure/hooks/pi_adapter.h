#ifndef DROV_INFRASTRUCTURE_HOOKS_PI_ADAPTER_H_
#define DROV_INFRASTRUCTURE_HOOKS_PI_ADAPTER_H_

#include "application/ports/agent_harness_adapter.h"

namespace drov::infrastructure::hooks {

/// Pi (key "pi"). Pi reaches Drov as a package rather than through a hook,
/// so this adapter accepts no payload and has no reply; it serves the
/// availability probe and installation.
class PiAdapter : public application::ports::IAgentHarnessAdapter {
 public:
  std::string_view Key() const override { return "pi"; }
  domain::hooks::HarnessCapability Capability() const override;
  std::optional<domain::hooks::AgentHookInput> Parse(
      const domain::hooks::JsonPayload&) const override {
    return std::nullopt;
  }
  domain::hooks::AgentHookOutput Format(const domain::hooks::HookDecision&,
                                        const domain::hooks::AgentHookInput&) const override {
    return {};
  }
  /// A ".pi/agent" directory in the user's home, or "pi" on the search path.
  bool IsAvailable() const override;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_PI_ADAPTER_H_
