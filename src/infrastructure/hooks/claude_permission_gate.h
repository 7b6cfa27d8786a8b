#ifndef DROV_INFRASTRUCTURE_HOOKS_CLAUDE_PERMISSION_GATE_H_
#define DROV_INFRASTRUCTURE_HOOKS_CLAUDE_PERMISSION_GATE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/project_root_detector.h"
#include "common/shell_line.h"
#include "domain/hooks/agent_hook_input.h"
#include "infrastructure/hooks/claude_launch_options.h"

namespace drov::infrastructure::hooks {

/// Whether Claude Code may run a rewritten shell command without asking
/// the user. Claude Code runs a command the hook answers "allow" for
/// unprompted, and matches the user's own rules against the rewritten text
/// (`drov -c '…'`), where they no longer apply; so the hook may answer
/// "allow" only where Claude Code itself would have run the original line
/// without asking.
class ClaudePermissionGate {
 public:
  virtual ~ClaudePermissionGate() = default;
  /// `input` is the shell call the rewrite was made for.
  virtual bool AllowsRewrite(const domain::hooks::AgentHookInput& input) const = 0;
  /// Whether a "Read" may be answered "allow" with an outline: no deny or
  /// ask rule of the user's may apply to the file it names.
  virtual bool AllowsRedirect(const domain::hooks::AgentHookInput& input) const = 0;
  /// The directories the agent added to its working directories for this
  /// call, absolute; none when they cannot be known.
  virtual std::vector<std::string> AddedDirectories(const domain::hooks::AgentHookInput& input) const = 0;
};

/// The gate over every source of permission rules Claude Code applies to a
/// call: the managed settings (a file and the `*.json` files of its drop-in
/// directory), the user's settings (`$CLAUDE_CONFIG_DIR/settings.json`, else
/// `~/.claude/settings.json`), the project's `.claude/settings.json` and
/// `.claude/settings.local.json`, and the agent's own command line
/// (`--allowedTools`, `--disallowedTools`, `--settings` with a file or inline
/// JSON, `--permission-mode`, `--dangerously-skip-permissions`, `--add-dir`,
/// `--setting-sources`), read from the agent's process.
///
/// Deny and ask rules count from every source, for the shell tool and for
/// the file tools alike (Claude Code applies `Read(…)` and `Edit(…)` rules to
/// shell commands that name the files). Allow rules (and added
/// directories) count only where the agent applies them: a project's files
/// only in a folder the agent trusts (its global configuration,
/// `.claude.json` under CLAUDE_CONFIG_DIR or the home folder) and only when
/// `--setting-sources` names them; none but the managed ones when the
/// managed settings say "allowManagedPermissionRulesOnly". The project is
/// Claude Code's project directory (CLAUDE_PROJECT_DIR), else the agent's
/// working directory, else the payload's "cwd", else the project root
/// detected from the current directory.
///
/// Whatever cannot be known allows nothing: no agent process among the
/// hook's ancestors (or one whose command line is longer than can be read
/// whole), a settings file that exists but cannot be read or parsed (with a
/// debug-level diagnostic). Files and processes are read only when asked,
/// that is only for a rewrite or an outline.
class SettingsPermissionGate : public ClaudePermissionGate {
 public:
  /// Where the settings files are looked for.
  struct Places {
    std::string home;
    /// CLAUDE_CONFIG_DIR, when set.
    std::optional<std::string> claude_config_dir;
    /// CLAUDE_PROJECT_DIR, when set.
    std::optional<std::string> claude_project_dir;
    std::string current_directory;
    /// The managed-settings files of this platform.
    std::vector<std::string> managed_settings;
    /// The drop-in directory whose `*.json` files add to them, in name order.
    std::string managed_settings_directory;
  };

  /// The agent's launch, or none when it cannot be known.
  using LaunchSource = std::function<std::optional<ClaudeLaunch>()>;

  /// The detector must outlive the gate.
  SettingsPermissionGate(const application::ports::IProjectRootDetector& detector, Places places,
                         LaunchSource launch)
      : detector_(detector), places_(std::move(places)), launch_(std::move(launch)) {}

  /// A rewrite is allowed when all of these hold:
  /// - the permission mode (the payload's "permission_mode", else the
  ///   agent's command line) runs allowed commands unasked: "default",
  ///   "acceptEdits", "dontAsk" or "bypassPermissions" ("plan" and any other
  ///   mode, or a mode the settings choose that is none of these, allow
  ///   nothing);
  /// - the agent's sandbox is off in every settings source;
  /// - no deny or ask rule of the shell tool may apply to the line, to any
  ///   segment between `&&`, `||` and `;`, or to any of its commands;
  /// - no deny or ask rule of a file tool may apply to the working
  ///   directory, anything in it, or any path the line's arguments name;
  /// - the mode is "bypassPermissions" (and the settings do not disable
  ///   it), or an allow rule grants every command of the line.
  bool AllowsRewrite(const domain::hooks::AgentHookInput& input) const override;
  /// A redirect is allowed when the file lies in the payload's "cwd" or a
  /// directory added to the agent's working directories (so the agent reads
  /// it without asking), and no deny or ask `Read` rule may apply to it.
  bool AllowsRedirect(const domain::hooks::AgentHookInput& input) const override;

  /// The directories added by `--add-dir` and the "additionalDirectories"
  /// of the settings the agent applies, absolute.
  std::vector<std::string> AddedDirectories(const domain::hooks::AgentHookInput& input) const override;

  /// The user's settings file: under CLAUDE_CONFIG_DIR, else ~/.claude.
  std::string UserSettingsFile() const;

  /// This platform's managed-settings files.
  static std::vector<std::string> ManagedSettingsFiles();
  /// This platform's managed-settings drop-in directory.
  static std::string ManagedSettingsDirectory();

 private:
  struct Gathered;

  /// Every rule that applies to the call; none when some cannot be known.
  /// Read once per payload: a shell call asks for its added directories and
  /// then whether it may be rewritten, and each would read the agent's
  /// process and settings again.
  std::shared_ptr<const std::optional<Gathered>> Gather(const domain::hooks::AgentHookInput& input) const;
  std::optional<Gathered> Collect(const domain::hooks::AgentHookInput& input) const;
  std::string ProjectDirectory(const domain::hooks::AgentHookInput& input, const ClaudeLaunch& launch) const;
  /// Where the call runs: the payload's "cwd", else the hook's own directory.
  std::string CallDirectory(const domain::hooks::AgentHookInput& input) const;
  /// Whether a deny or ask rule of a file tool may apply to what the line
  /// reads or writes.
  bool FileRulesMayApply(const domain::hooks::AgentHookInput& input, const common::ShellLine& parsed,
                         const Gathered& gathered) const;
  /// Whether the agent trusts `project` (read from its global configuration).
  bool TrustsProject(const std::string& project) const;

  const application::ports::IProjectRootDetector& detector_;
  Places places_;
  LaunchSource launch_;
  mutable std::mutex gathered_mutex_;
  /// The payload the rules were last gathered for, and what they were.
  mutable domain::hooks::JsonPayload gathered_payload_;
  mutable std::shared_ptr<const std::optional<Gathered>> gathered_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CLAUDE_PERMISSION_GATE_H_
