#ifndef DROV_DOMAIN_HOOKS_AGENT_HOOK_OUTPUT_H_
#define DROV_DOMAIN_HOOKS_AGENT_HOOK_OUTPUT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace drov::domain::hooks {

/// An adapter's reply to a hook call: the process exit code and the JSON
/// text to print, where no body means the hook prints nothing.
struct AgentHookOutput {
  std::int32_t exit_code = 0;
  std::optional<std::string> json_body;

  /// The reply that lets the call proceed unchanged.
  static AgentHookOutput None() { return {}; }
  static AgentHookOutput Body(std::string json) { return {0, std::move(json)}; }

  friend bool operator==(const AgentHookOutput&, const AgentHookOutput&) = default;
};

}  // namespace drov::domain::hooks

#endif  // DROV_DOMAIN_HOOKS_AGENT_HOOK_OUTPUT_H_
