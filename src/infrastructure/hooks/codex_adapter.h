#ifndef DROV_INFRASTRUCTURE_HOOKS_CODEX_ADAPTER_H_
#define DROV_INFRASTRUCTURE_HOOKS_CODEX_ADAPTER_H_

#include <string>

#include "application/ports/agent_harness_adapter.h"

namespace drov::infrastructure::hooks {

/// Codex's pre-tool-use hook (key "codex"). Codex names its shell tool and
/// the command's place in several ways, so Parse looks in each and never
/// fails on a payload's shape. A rewrite is answered as a denial whose
/// reason names the command to run instead.
class CodexAdapter : public application::ports::IAgentHarnessAdapter {
 public:
  std::string_view Key() const override { return "codex"; }
  domain::hooks::HarnessCapability Capability() const override;
  std::optional<domain::hooks::AgentHookInput> Parse(
      const domain::hooks::JsonPayload& payload) const override;
  domain::hooks::AgentHookOutput Format(const domain::hooks::HookDecision& decision,
                                        const domain::hooks::AgentHookInput& input) const override;
  /// The Codex home directory exists, or "codex" is on the search path.
  bool IsAvailable() const override;

 private:
  static domain::hooks::AgentHookOutput FormatDeny(std::string reason);
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CODEX_ADAPTER_H_
