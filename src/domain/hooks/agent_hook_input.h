#ifndef DROV_DOMAIN_HOOKS_AGENT_HOOK_INPUT_H_
#define DROV_DOMAIN_HOOKS_AGENT_HOOK_INPUT_H_

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace drov::domain::hooks {

/// A hook payload as received, parsed once and shared read-only by every
/// adapter that looks at it (member order kept, since replies echo members).
using JsonPayload = std::shared_ptr<const nlohmann::ordered_json>;

/// The time-out a rewritten line carries for an agent whose call names none
/// of its own: the largest Drov takes, so that the agent's own limit, not
/// Drov's default, is what may end the call.
inline constexpr int kNoTimeLimitMs = 2147483647;

/// The agent-neutral request of one hook call, whatever agent sent it.
struct AgentHookInput {
  /// "Bash" for every agent's shell tool; "Read" and "Grep" for file tools;
  /// otherwise the agent's own tool name.
  std::string tool_name;
  /// The shell command line for "Bash" (present then); empty for other
  /// tools of agents that name them.
  std::optional<std::string> command;
  /// The whole payload as received. Never null once parsed by an adapter.
  JsonPayload raw_payload;
  /// For "Read" and "Grep": the file path from the payload, empty when it
  /// names none. Absent for every other tool.
  std::optional<std::string> path;
  /// The agent runs the shell call in the background (a dev server, a
  /// watcher): its output must stream, so the call is never rewritten.
  bool run_in_background = false;
  /// The time-out, in milliseconds, every drov call of a rewritten line
  /// carries: the call's own where the payload names one, else
  /// kNoTimeLimitMs, so that Drov's default never ends a call the agent
  /// would have let run. Absent for Claude Code, whose shells tell Drov to
  /// set none (the agent owns the time-out and may move a long call to the
  /// background rather than end it).
  std::optional<int> timeout_ms = std::nullopt;
  /// The word a rewritten line starts Drov with, where the agent's shell may
  /// not find `drov` on its search path (Codex runs `bash -lc`, which resets
  /// it); absent, "drov".
  std::optional<std::string> drov_program = std::nullopt;
  /// The agent's working directory for the call (the payload's "cwd");
  /// absent, the hook's own.
  std::optional<std::string> working_directory = std::nullopt;
  /// The directories the agent added to its working directories, asked for
  /// only when a rewrite needs them (finding them may mean reading the
  /// agent's settings or process); absent, none. Not part of equality.
  std::function<std::vector<std::string>()> added_directories = nullptr;

  /// Value equality; the payloads are compared by content.
  friend bool operator==(const AgentHookInput& a, const AgentHookInput& b);
};

}  // namespace drov::domain::hooks

#endif  // DROV_DOMAIN_HOOKS_AGENT_HOOK_INPUT_H_
