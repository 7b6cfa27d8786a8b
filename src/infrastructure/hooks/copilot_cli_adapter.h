#ifndef DROV_INFRASTRUCTURE_HOOKS_COPILOT_CLI_ADAPTER_H_
#define DROV_INFRASTRUCTURE_HOOKS_COPILOT_CLI_ADAPTER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/ports/agent_harness_adapter.h"
#include "infrastructure/hooks/copilot_cli_rules.h"

namespace drov::infrastructure::hooks {

/// The Copilot CLI's pre-tool-use hook (key "copilot-cli"): the tool is
/// "toolName" "bash" and its arguments are in "toolArgs", an object or the
/// JSON text of one. As for
/// Codex, a rewrite is answered as a denial whose reason names the command
/// to run instead, but only where the CLI's own tool rules (its arguments and
/// its files) would decide the suggested command as they decide the model's.
class CopilotCliAdapter : public application::ports::IAgentHarnessAdapter {
 public:
  /// The arguments the Copilot CLI process runs with; none when they cannot
  /// be read.
  using AgentArgumentsProvider = std::function<std::optional<std::vector<std::string>>()>;
  /// The files that keep the rules of a CLI started with these arguments.
  using RuleFilesProvider = std::function<CopilotCliRuleFiles(const std::vector<std::string>&)>;

  /// Without a provider, the nearest Copilot CLI among this process's
  /// ancestors; without a files provider, the files that CLI reads as this
  /// process's environment places them.
  explicit CopilotCliAdapter(AgentArgumentsProvider agent_arguments = {},
                             RuleFilesProvider rule_files = {})
      : agent_arguments_(std::move(agent_arguments)), rule_files_(std::move(rule_files)) {}

  std::string_view Key() const override { return "copilot-cli"; }
  domain::hooks::HarnessCapability Capability() const override;
  std::optional<domain::hooks::AgentHookInput> Parse(
      const domain::hooks::JsonPayload& payload) const override;
  domain::hooks::AgentHookOutput Format(const domain::hooks::HookDecision& decision,
                                        const domain::hooks::AgentHookInput& input) const override;
  /// "copilot" on the search path. Drov installs nothing into it, but it is
  /// not "not installed".
  bool IsAvailable() const override;
  /// A single not-supported operation: Drov cannot configure this agent;
  /// its message says where the CLI keeps hooks.
  domain::hooks::InstallPlan GetInstallPlan(bool global,
                                            const std::optional<std::string>& project_root) const override;
  domain::hooks::UninstallPlan GetUninstallPlan(bool global,
                                                const std::optional<std::string>& project_root) const override;

 private:
  static domain::hooks::AgentHookOutput FormatDenyWithSuggestion(std::string reason);

  AgentArgumentsProvider agent_arguments_;
  RuleFilesProvider rule_files_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_COPILOT_CLI_ADAPTER_H_
