#ifndef DROV_INFRASTRUCTURE_HOOKS_CLAUDE_CODE_ADAPTER_H_
#define DROV_INFRASTRUCTURE_HOOKS_CLAUDE_CODE_ADAPTER_H_

#include "application/ports/agent_harness_adapter.h"

namespace drov::infrastructure::hooks {

/// Claude Code's pre-tool-use hook (key "claude"). Recognises every payload
/// with "hook_event_name" and "tool_name"; its shell tool is "Bash", its
/// file tools "Read" and "Grep". A member of an unexpected JSON type makes
/// Parse throw.
class ClaudeCodeAdapter : public application::ports::IAgentHarnessAdapter {
 public:
  std::string_view Key() const override { return "claude"; }
  domain::hooks::HarnessCapability Capability() const override;
  std::optional<domain::hooks::AgentHookInput> Parse(
      const domain::hooks::JsonPayload& payload) const override;
  domain::hooks::AgentHookOutput Format(const domain::hooks::HookDecision& decision,
                                        const domain::hooks::AgentHookInput& input) const override;
  /// A ".claude" directory in the user's home, or "claude" on the search path.
  bool IsAvailable() const override;

  /// Claude Code's reply, shared with the Copilot agent in VS Code: a rewrite
  /// is allowed with the payload's "tool_input" echoed in member order and
  /// its "command" replaced; deny and ask become that permission decision;
  /// a pass prints nothing.
  static domain::hooks::AgentHookOutput FormatReply(const domain::hooks::HookDecision& decision,
                                                    const domain::hooks::AgentHookInput& input);
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CLAUDE_CODE_ADAPTER_H_
