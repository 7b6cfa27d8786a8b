#include "infrastructure/hooks/copilot_cli_adapter.h"

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/home_directory.h"
#include "common/json_parse.h"
#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/hooks/denial_reason.h"
#include "infrastructure/hooks/drov_program_path.h"
#include "infrastructure/hooks/hooks_json_context.h"
#include "infrastructure/hooks/payload_members.h"

namespace drov::infrastructure::hooks {

using domain::hooks::AgentHookInput;
using domain::hooks::AgentHookOutput;
using domain::hooks::HarnessCapability;
using domain::hooks::HookDecision;
using domain::hooks::JsonPayload;
using nlohmann::ordered_json;

HarnessCapability CopilotCliAdapter::Capability() const { return HarnessCapability::PreToolUse; }

namespace {
constexpr const char* kConfigureMessage =
    "Copilot CLI hooks must be configured in ~/.copilot/settings.json or the project's .github/hooks/*.json";

CopilotCliRuleFiles DefaultRuleFiles(const std::vector<std::string>& arguments) {
  const char* copilot_home = std::getenv("COPILOT_HOME");
  return CopilotCliRuleFiles::Locate(arguments, copilot_home != nullptr ? copilot_home : "",
                                     common::HomeDirectory());
}

// The session's working directory: the payload's "cwd", else this process's
// (the CLI starts its hooks there).
std::string WorkingDirectory(const AgentHookInput& input) {
  if (input.raw_payload) {
    if (std::optional<std::string> cwd = PayloadWorkingDirectory(*input.raw_payload)) return std::move(*cwd);
  }
  std::error_code error;
  return std::filesystem::current_path(error).string();
}
}  // namespace

domain::hooks::InstallPlan CopilotCliAdapter::GetInstallPlan(bool, const std::optional<std::string>&) const {
  return {{domain::hooks::InstallOperation::NotSupported{kConfigureMessage}}};
}

domain::hooks::UninstallPlan CopilotCliAdapter::GetUninstallPlan(bool, const std::optional<std::string>&) const {
  return {{domain::hooks::UninstallOperation::NotSupported{kConfigureMessage}}};
}

std::optional<AgentHookInput> CopilotCliAdapter::Parse(const JsonPayload& payload) const {
  if (StringMember(*payload, "toolName") != "bash") return std::nullopt;
  const ordered_json* tool_args = FindMember(*payload, "toolArgs");
  if (tool_args == nullptr) return std::nullopt;
  // The arguments come as an object, or as a string holding its JSON text.
  ordered_json parsed;
  const ordered_json* arguments = tool_args;
  if (!tool_args->is_object()) {
    std::optional<std::string> text = StringOrNull(*tool_args, "toolArgs");
    if (!text) return std::nullopt;
    try {
      parsed = common::ParseJsonStrict(*text);
    } catch (const common::JsonParseError&) {
      return std::nullopt;
    }
    arguments = &parsed;
  }
  std::optional<std::string> command = StringMember(*arguments, "command", "value of 'toolArgs'");
  if (!command) return std::nullopt;
  AgentHookInput input{"Bash", std::move(command), payload, std::nullopt};
  // The model runs the suggested line in the CLI's shell, with the hook's search path.
  input.drov_program = DrovProgramForAgentShell();
  input.working_directory = WorkingDirectory(input);
  // The CLI ends a call at its own time-out; Drov's default must not end it sooner.
  input.timeout_ms = domain::hooks::kNoTimeLimitMs;
  // Read from the CLI's process only for a line that names a path outside
  // the working directory.
  input.added_directories = [this, working_directory = *input.working_directory] {
    const std::optional<std::vector<std::string>> arguments =
        agent_arguments_ ? agent_arguments_() : CopilotCliRules::FindAgentArguments();
    if (!arguments) return std::vector<std::string>();
    return CopilotCliRules::FromArguments(*arguments).AddedDirectories(working_directory);
  };
  return input;
}

bool CopilotCliAdapter::IsAvailable() const { return CommandExists("copilot"); }

AgentHookOutput CopilotCliAdapter::Format(const HookDecision& decision, const AgentHookInput& input) const {
  // The model runs a suggested `drov …` line as a new call, which the CLI
  // matches against its rules in place of the model's own line: suggest only
  // where that decides nothing differently, and never while the rules cannot
  // be read. The files are read only here, for a suggestion.
  if (std::holds_alternative<HookDecision::Rewrite>(decision.value())) {
    const std::optional<std::vector<std::string>> arguments =
        agent_arguments_ ? agent_arguments_() : CopilotCliRules::FindAgentArguments();
    if (!arguments) return AgentHookOutput::None();
    CopilotCliRules rules = CopilotCliRules::FromArguments(*arguments);
    const CopilotCliRuleFiles files =
        rule_files_ ? rule_files_(*arguments) : DefaultRuleFiles(*arguments);
    const std::string working_directory = WorkingDirectory(input);
    if (!rules.AddFileRules(files, working_directory) ||
        !rules.SuggestionKeepsDecision(input.command.value_or(std::string()))) {
      return AgentHookOutput::None();
    }
    if (input.drov_program && !rules.AllowsPath(*input.drov_program, working_directory)) {
      return AgentHookOutput::None();
    }
  }
  std::optional<std::string> reason = DenialReasonFor(decision);
  return reason ? FormatDenyWithSuggestion(std::move(*reason)) : AgentHookOutput::None();
}

AgentHookOutput CopilotCliAdapter::FormatDenyWithSuggestion(std::string reason) {
  CopilotCliOutput reply{"deny", std::move(reason)};
  return AgentHookOutput::Body(HooksJsonContext::Serialize(reply));
}

}  // namespace drov::infrastructure::hooks
