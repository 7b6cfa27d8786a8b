#include "infrastructure/hooks/claude_code_adapter.h"

#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

#include "infrastructure/hooks/claude_config_paths.h"
#include "infrastructure/hooks/command_exists.h"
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

namespace {

// Claude Code shows this next to an allowed, rewritten call.
constexpr const char* kRewriteReason = "drov: output compressed";

// Claude Code shows this next to a read answered with an outline.
constexpr const char* kRedirectReason = "drov: large file outlined";

// The payload's tool input, members in their order.
ordered_json ToolInput(const AgentHookInput& input) {
  if (input.raw_payload != nullptr && input.raw_payload->is_object()) {
    auto tool_input = input.raw_payload->find("tool_input");
    if (tool_input != input.raw_payload->end() && tool_input->is_object()) return *tool_input;
  }
  return ordered_json::object();
}

// The tool input Claude Code is to run instead: the original members in
// their order, with the command replaced where it stood.
ordered_json UpdatedInput(const AgentHookInput& input, const std::string& command) {
  ordered_json updated = ToolInput(input);
  updated["command"] = command;
  return updated;
}

// The read Claude Code is to make instead: the original members, with the
// one that named the file ("file_path", else the older "path") naming the
// outline.
ordered_json RedirectedInput(const AgentHookInput& input, const std::string& outline) {
  ordered_json updated = ToolInput(input);
  updated[updated.contains("file_path") || !updated.contains("path") ? "file_path" : "path"] =
      outline;
  return updated;
}

AgentHookOutput Reply(std::string decision, std::string reason,
                      std::optional<ordered_json> updated_input = {}) {
  ClaudeHookOutput reply{
      {"PreToolUse", std::move(decision), std::move(reason), std::move(updated_input)}};
  return AgentHookOutput::Body(HooksJsonContext::Serialize(reply));
}

bool RunsInBackground(const ordered_json& tool_input) {
  auto background = tool_input.find("run_in_background");
  return background != tool_input.end() && background->is_boolean() && background->get<bool>();
}

}  // namespace

HarnessCapability ClaudeCodeAdapter::Capability() const {
  return HarnessCapability::PreToolUse | HarnessCapability::McpServer;
}

std::optional<AgentHookInput> ClaudeCodeAdapter::Parse(const JsonPayload& payload) const {
  const ordered_json* event = FindMember(*payload, "hook_event_name");
  const ordered_json* tool = FindMember(*payload, "tool_name");
  if (event == nullptr || tool == nullptr) return std::nullopt;
  std::optional<std::string> tool_name = StringOrNull(*tool, "tool_name");

  if (tool_name == "Bash") {
    const ordered_json* tool_input = FindMember(*payload, "tool_input");
    if (tool_input == nullptr) return std::nullopt;
    std::optional<std::string> command =
        StringMember(*tool_input, "command", "member 'tool_input'");
    if (!command) return std::nullopt;
    AgentHookInput input{"Bash", std::move(command), payload, std::nullopt,
                         RunsInBackground(*tool_input)};
    input.drov_program = DrovProgramForAgentShell();
    input.working_directory = PayloadWorkingDirectory(*payload);
    // Read from the agent's settings and process only for a line that names
    // a path outside the working directory.
    input.added_directories = [this, payload] {
      AgentHookInput call{"Bash", std::string(), payload, std::nullopt};
      return gate_.AddedDirectories(call);
    };
    return input;
  }

  if (tool_name == "Read" || tool_name == "Grep") {
    // Claude Code names the file in "file_path"; "path" is the older name.
    std::optional<std::string> path;
    if (const ordered_json* tool_input = FindMember(*payload, "tool_input")) {
      path = StringMember(*tool_input, "file_path", "member 'tool_input'");
      if (!path) path = StringMember(*tool_input, "path", "member 'tool_input'");
    }
    return AgentHookInput{*tool_name, std::string(), payload, path.value_or(std::string())};
  }

  return AgentHookInput{tool_name.value_or("Unknown"), std::string(), payload, std::nullopt};
}

AgentHookOutput ClaudeCodeAdapter::Format(const HookDecision& decision,
                                          const AgentHookInput& input) const {
  // Claude Code ignores a bare replacement path; an allowed read with the
  // updated input is what it follows. Never where the user's own rules deny
  // or ask about reading the file: the outline would show what they hid.
  if (const auto* redirect = decision.As<HookDecision::Redirect>()) {
    if (!gate_.AllowsRedirect(input)) return AgentHookOutput::None();
    return Reply("allow", kRedirectReason, RedirectedInput(input, redirect->temp_path));
  }
  // The rules are read only when there is a rewrite to answer.
  RewriteApproval approval = RewriteApproval::kNone;
  if (decision.As<HookDecision::Rewrite>() != nullptr && gate_.AllowsRewrite(input)) {
    approval = RewriteApproval::kAllow;
  }
  return FormatReply(decision, input, approval);
}

AgentHookOutput ClaudeCodeAdapter::FormatReply(const HookDecision& decision,
                                               const AgentHookInput& input,
                                               RewriteApproval approval) {
  return std::visit(
      [&](const auto& c) -> AgentHookOutput {
        using Case = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Case, HookDecision::Rewrite>) {
          if (approval == RewriteApproval::kNone) return AgentHookOutput::None();
          return Reply(approval == RewriteApproval::kAllow ? "allow" : "ask", kRewriteReason,
                       UpdatedInput(input, c.command));
        } else if constexpr (std::is_same_v<Case, HookDecision::Deny>) {
          return Reply("deny", c.reason);
        } else if constexpr (std::is_same_v<Case, HookDecision::Ask>) {
          return Reply("ask", c.reason);
        } else {
          // VS Code has no way to point a read elsewhere: a redirect passes.
          static_assert(std::is_same_v<Case, HookDecision::Passthrough> ||
                        std::is_same_v<Case, HookDecision::Redirect>);
          return AgentHookOutput::None();
        }
      },
      decision.value());
}

bool ClaudeCodeAdapter::IsAvailable() const {
  const std::string directory = ClaudeConfigPaths::ResolveUserDirectory();
  std::error_code error;
  // Without a home directory the default names a folder relative to here.
  if (std::filesystem::path(directory).is_absolute() &&
      std::filesystem::is_directory(directory, error))
    return true;
  return CommandExists("claude");
}

}  // namespace drov::infrastructure::hooks
