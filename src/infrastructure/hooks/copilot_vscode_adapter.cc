#include "infrastructure/hooks/copilot_vscode_adapter.h"

#include <string>

#include "infrastructure/hooks/claude_code_adapter.h"
#include "infrastructure/hooks/payload_members.h"

namespace drov::infrastructure::hooks {

using domain::hooks::AgentHookInput;
using domain::hooks::AgentHookOutput;
using domain::hooks::HarnessCapability;
using domain::hooks::HookDecision;
using domain::hooks::JsonPayload;
using nlohmann::ordered_json;

HarnessCapability CopilotVscodeAdapter::Capability() const { return HarnessCapability::PreToolUse; }

domain::hooks::InstallPlan CopilotVscodeAdapter::GetInstallPlan(bool, const std::optional<std::string>&) const {
  return {{domain::hooks::InstallOperation::NotSupported{
      "Copilot VS Code hooks must be configured via VS Code settings UI"}}};
}

domain::hooks::UninstallPlan CopilotVscodeAdapter::GetUninstallPlan(bool, const std::optional<std::string>&) const {
  return {{domain::hooks::UninstallOperation::NotSupported{
      "Manual config required \u2014 remove hooks from VS Code settings manually"}}};
}

std::optional<AgentHookInput> CopilotVscodeAdapter::Parse(const JsonPayload& payload) const {
  // Both names VS Code has given its terminal tool.
  const std::optional<std::string> tool = StringMember(*payload, "tool_name");
  if (tool != "runTerminalCommand" && tool != "run_in_terminal") return std::nullopt;
  const ordered_json* tool_input = FindMember(*payload, "tool_input");
  if (tool_input == nullptr) return std::nullopt;
  std::optional<std::string> command = StringMember(*tool_input, "command", "member 'tool_input'");
  if (!command) return std::nullopt;
  AgentHookInput input{"Bash", std::move(command), payload, std::nullopt};
  input.working_directory = PayloadWorkingDirectory(*payload);
  // Its terminal has a time-out of its own; Drov's default must not end a
  // call sooner.
  input.timeout_ms = domain::hooks::kNoTimeLimitMs;
  return input;
}

AgentHookOutput CopilotVscodeAdapter::Format(const HookDecision& decision,
                                             const AgentHookInput& input) const {
  // VS Code keeps approval settings of its own, which Drov does not read:
  // the user sees and approves the rewritten command, nothing is granted.
  return ClaudeCodeAdapter::FormatReply(decision, input, RewriteApproval::kAsk);
}

}  // namespace drov::infrastructure::hooks
