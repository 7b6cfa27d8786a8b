#include "infrastructure/hooks/codex_adapter.h"

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "infrastructure/hooks/codex_config_paths.h"
#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/hooks/denial_reason.h"
#include "infrastructure/hooks/hooks_json_context.h"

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

const std::string* FindCommand(const ordered_json& payload) {
  for (const auto& [container, member] : kCommandPlaces) {
    const ordered_json* scope = &payload;
    if (!container.empty()) {
      auto it = payload.find(std::string(container));
      if (it == payload.end()) continue;
      scope = &*it;
    }
    if (const std::string* command = StringAt(*scope, member)) return command;
  }
  return nullptr;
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
  const std::string* command = FindCommand(*payload);
  if (command == nullptr) return std::nullopt;
  return AgentHookInput{"Bash", *command, payload, std::nullopt};
}

AgentHookOutput CodexAdapter::Format(const HookDecision& decision, const AgentHookInput&) const {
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
