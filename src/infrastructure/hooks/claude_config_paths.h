#ifndef DROV_INFRASTRUCTURE_HOOKS_CLAUDE_CONFIG_PATHS_H_
#define DROV_INFRASTRUCTURE_HOOKS_CLAUDE_CONFIG_PATHS_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::hooks {

/// The one place that decides where Claude Code keeps the user's own
/// configuration. Claude Code moves all of it, `.claude.json` included, into
/// CLAUDE_CONFIG_DIR when that is set; Drov must read and write the same
/// files or its entries land where the agent never looks. Read anew from the
/// environment on every call.
class ClaudeConfigPaths {
 public:
  /// CLAUDE_CONFIG_DIR when set and not blank, used verbatim; otherwise
  /// ".claude" in the user's home directory. Holds settings.json, CLAUDE.md
  /// and skills/.
  static std::string ResolveUserDirectory();

  /// The file of Claude Code's own state, where user-scope MCP servers live:
  /// ".claude.json" in CLAUDE_CONFIG_DIR when that is set, else in the
  /// user's home directory.
  static std::string ResolveStateFile();

  /// The same two rules for a given home directory and CLAUDE_CONFIG_DIR
  /// value (none when unset), for callers that took the environment once.
  static std::string UserDirectoryFor(std::string_view home, const std::optional<std::string>& config_dir);
  static std::string StateFileFor(std::string_view home, const std::optional<std::string>& config_dir);
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CLAUDE_CONFIG_PATHS_H_
