#include "application/services/hook_service.h"

#include <string>

#include <nlohmann/json.hpp>

#include "common/text.h"

namespace drov::application::services {

using domain::hooks::AgentHookInput;
using domain::hooks::HookDecision;
using domain::rewrite::RewriteOutcome;

HookDecision HookService::Process(const AgentHookInput& input, std::stop_token stop) const {
  // A search redirected to an outline would report the outline's lines (or
  // no match) as the file's, so "Grep" passes like every other tool.
  if (input.tool_name == "Read") {
    if (!read_redirector_ || ReadsLineRange(input)) return HookDecision::Passthrough{};
    std::optional<std::string> outline = read_redirector_().Redirect(input.path.value_or(std::string()), stop);
    if (!outline) return HookDecision::Passthrough{};
    return HookDecision::Redirect{std::move(*outline)};
  }
  if (input.tool_name != "Bash") return HookDecision::Passthrough{};
  // A buffered run would hold a background command's output until it ends.
  if (input.run_in_background) return HookDecision::Passthrough{};
  const std::string command = input.command.value_or(std::string());
  if (IsDrovCommand(command)) return HookDecision::Passthrough{};

  domain::rewrite::PathScope scope{input.working_directory.value_or(std::string()), input.added_directories};
  auto decision = rewrite_service_.Rewrite(command, stop, input.timeout_ms, input.drov_program, std::move(scope));
  switch (decision.outcome) {
    case RewriteOutcome::Rewritten:
    case RewriteOutcome::GenericWrapper:
      // Both outcomes promise a command; without one there is nothing to run instead.
      if (!decision.command) return HookDecision::Passthrough{};
      return HookDecision::Rewrite{*decision.command};
    case RewriteOutcome::Ask:
      return HookDecision::Ask{"Confirm running: " + decision.command.value_or(command)};
    case RewriteOutcome::Deny:
      // The agent's own line, never a proposal, is what was blocked.
      return HookDecision::Deny{"Command blocked by Drov policy: " + command};
    case RewriteOutcome::Passthrough:
      break;
  }
  return HookDecision::Passthrough{};
}

bool HookService::ReadsLineRange(const AgentHookInput& input) {
  if (input.raw_payload == nullptr || !input.raw_payload->is_object()) return false;
  auto tool_input = input.raw_payload->find("tool_input");
  if (tool_input == input.raw_payload->end() || !tool_input->is_object()) return false;
  for (const char* member : {"offset", "limit"}) {
    auto found = tool_input->find(member);
    if (found != tool_input->end() && !found->is_null()) return true;
  }
  return false;
}

bool HookService::IsDrovCommand(std::string_view command) {
  std::string_view trimmed = common::TrimStart(command);
  if (trimmed == "drov") return true;
  return trimmed.size() > 4 && trimmed.starts_with("drov") && trimmed[4] == ' ';
}

}  // namespace drov::application::services
