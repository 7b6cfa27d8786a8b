#ifndef DROV_INFRASTRUCTURE_HOOKS_HOOK_REPLY_RECORDS_H_
#define DROV_INFRASTRUCTURE_HOOKS_HOOK_REPLY_RECORDS_H_

// The JSON replies of the agents' pre-tool-use hooks, one record per reply
// object. HooksJsonContext writes them; nothing reads them back.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace drov::infrastructure::hooks {

/// Claude Code's decision about a pending call ("hookSpecificOutput"). The
/// same record answers the Copilot agent in VS Code.
struct ClaudeHookSpecificOutput {
  std::string hook_event_name = "PreToolUse";
  /// "allow", "deny" or "ask".
  std::string permission_decision;
  std::string permission_decision_reason;
  /// The tool input to run instead; Claude Code applies it only together
  /// with "allow", and the member is left out when absent.
  std::optional<nlohmann::ordered_json> updated_input;

  friend bool operator==(const ClaudeHookSpecificOutput&,
                         const ClaudeHookSpecificOutput&) = default;
};

/// Claude Code's reply object.
struct ClaudeHookOutput {
  ClaudeHookSpecificOutput hook_specific_output;

  friend bool operator==(const ClaudeHookOutput&, const ClaudeHookOutput&) = default;
};

/// Codex's decision about a pending call ("hookSpecificOutput").
struct CodexHookSpecificOutput {
  std::string hook_event_name = "PreToolUse";
  std::string permission_decision;
  std::string permission_decision_reason;

  friend bool operator==(const CodexHookSpecificOutput&, const CodexHookSpecificOutput&) = default;
};

/// Codex's reply object.
struct CodexHookOutput {
  CodexHookSpecificOutput hook_specific_output;

  friend bool operator==(const CodexHookOutput&, const CodexHookOutput&) = default;
};

/// The Copilot CLI's reply object.
struct CopilotCliOutput {
  std::string permission_decision;
  std::string permission_decision_reason;

  friend bool operator==(const CopilotCliOutput&, const CopilotCliOutput&) = default;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_HOOK_REPLY_RECORDS_H_
