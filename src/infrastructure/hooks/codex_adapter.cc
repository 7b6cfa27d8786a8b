#include "infrastructure/hooks/codex_adapter.h"

#include <array>
#include <filesystem>
#include <limits>
#include <utility>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "infrastructure/hooks/codex_config_paths.h"
#include "infrastructure/hooks/codex_exec_policy.h"
#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/hooks/denial_reason.h"
#include "infrastructure/hooks/hooks_json_context.h"
#include "infrastructure/hooks/payload_members.h"
#include "infrastructure/hooks/permission_modes.h"

namespace drov::infrastructure::hooks {

using domain::hooks::AgentHookInput;
using domain::hooks::AgentHookOutput;
using domain::hooks::HarnessCapability;
using domain::hooks::HookDecision;
using domain::hooks::JsonPayload;
using nlohmann::ordered_json;

namespace {

constexpr std::array<std::string_view, 7> kShellToolNames = {
    "Bash", "bash", "Shell", "shell", "command", "exec_command", "functions.exec_command"};

// Where Codex versions have put the command, in the order they are tried:
// the container (empty for the top level) and the member.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kCommandPlaces = {{
    {"tool_input", "command"},
    {"tool_input", "cmd"},
    {"input", "command"},
    {"input", "cmd"},
    {"arguments", "command"},
    {"arguments", "cmd"},
    {"", "command"},
    {"", "cmd"},
}};

// The string value of `name` in `object`, or null when `object` is not an
// object or the member is absent or not a string.
const std::string* StringAt(const ordered_json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(name));
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// The command, and the object it was found in.
std::pair<const std::string*, const ordered_json*> FindCommand(const ordered_json& payload) {
  for (const auto& [container, member] : kCommandPlaces) {
    const ordered_json* scope = &payload;
    if (!container.empty()) {
      auto it = payload.find(std::string(container));
      if (it == payload.end()) continue;
      scope = &*it;
    }
    if (const std::string* command = StringAt(*scope, member)) return {command, scope};
  }
  return {nullptr, nullptr};
}

// The call's own time-out in milliseconds, beside the command: a suggested
// command carries it, so Drov never ends it sooner than Codex would.
std::optional<int> TimeoutAt(const ordered_json& scope) {
  for (const char* member : {"timeout_ms", "timeout"}) {
    auto it = scope.find(member);
    if (it == scope.end() || !it->is_number_integer()) continue;
    const auto value = it->get<long long>();
    if (value > 0 && value <= std::numeric_limits<int>::max()) return static_cast<int>(value);
  }
  return std::nullopt;
}

bool IsShellToolName(std::string_view tool_name) {
  for (std::string_view name : kShellToolNames) {
    if (common::EqualsIgnoreCase(name, tool_name)) return true;
  }
  return false;
}

}  // namespace

HarnessCapability CodexAdapter::Capability() const {
  return HarnessCapability::PreToolUse | HarnessCapability::RulesFileSupport |
         HarnessCapability::McpServer;
}

std::optional<AgentHookInput> CodexAdapter::Parse(const JsonPayload& payload) const {
  if (!payload->is_object()) return std::nullopt;
  const std::string* tool_name = StringAt(*payload, "tool_name");
  if (tool_name == nullptr || !IsShellToolName(*tool_name)) return std::nullopt;
  const auto [command, scope] = FindCommand(*payload);
  if (command == nullptr) return std::nullopt;
  AgentHookInput input{"Bash", *command, payload, std::nullopt};
  // Codex ends a call at its own time-out; where the call names none, Drov
  // sets none either.
  input.timeout_ms = TimeoutAt(*scope).value_or(domain::hooks::kNoTimeLimitMs);
  input.working_directory = PayloadWorkingDirectory(*payload);
  // Codex runs commands with `bash -lc`, which resets the search path: a
  // suggestion names Drov by the program the hook runs as.
  if (program_) {
    std::string program = program_();
    if (!program.empty()) input.drov_program = std::move(program);
  }
  return input;
}

AgentHookOutput CodexAdapter::Format(const HookDecision& decision, const AgentHookInput& input) const {
  // Codex judges the line the model wrote by its exec policy, the user's
  // rules and the project's; a `drov …` form would slip past them, so a
  // line any rule may apply to, or any line while the rules cannot be read,
  // goes on as written.
  if (std::holds_alternative<HookDecision::Rewrite>(decision.value())) {
    // Codex names its mode as Claude Code does; in plan mode, or one Drov
    // does not know, the call goes on as written.
    const std::string* mode = input.raw_payload ? StringAt(*input.raw_payload, "permission_mode") : nullptr;
    if (mode != nullptr && !RunsAllowedCommandsUnasked(*mode)) return AgentHookOutput::None();
    const std::string line = input.command.value_or(std::string());
    std::string working_directory = input.working_directory.value_or(std::string());
    if (working_directory.empty()) {
      std::error_code error;
      working_directory = std::filesystem::current_path(error).string();
    }
    const std::optional<CodexExecPolicy> policy =
        CodexExecPolicy::Load(CodexConfigPaths::ResolveHome(), working_directory);
    if (!policy || policy->Restricts(line)) return AgentHookOutput::None();
  }
  std::optional<std::string> reason = DenialReasonFor(decision);
  return reason ? FormatDeny(std::move(*reason)) : AgentHookOutput::None();
}

AgentHookOutput CodexAdapter::FormatDeny(std::string reason) {
  CodexHookOutput reply{{"PreToolUse", "deny", std::move(reason)}};
  return AgentHookOutput::Body(HooksJsonContext::Serialize(reply));
}

bool CodexAdapter::IsAvailable() const {
  std::error_code error;
  if (std::filesystem::is_directory(CodexConfigPaths::ResolveHome(), error)) return true;
  return CommandExists("codex");
}

}  // namespace drov::infrastructure::hooks
