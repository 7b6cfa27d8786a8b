#ifndef DROV_INFRASTRUCTURE_DOCTOR_AGENT_INTEGRATION_CHECKS_H_
#define DROV_INFRASTRUCTURE_DOCTOR_AGENT_INTEGRATION_CHECKS_H_

// The doctor checks that look at what `init` installs into the agents' own
// configuration and at the data Drov keeps for them. They read agents'
// files as plain text with a few line rules and never change anything
// (except the writability probe's file, deleted at once).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/ports/agent_harness_adapter.h"
#include "application/ports/doctor_check.h"
#include "application/ports/file_system.h"
#include "application/ports/harness_registry.h"
#include "application/ports/project_root_detector.h"

namespace drov::infrastructure::doctor {

/// Why an agent could not start `program` (a full path, or a bare name looked
/// up on PATH): it is missing or not an executable file. None when it can.
std::optional<std::string> WhyProgramCannotRun(const std::string& program);

/// "Harnesses": which agents are on this machine and which have Drov (the
/// value groups them: with Drov, without Drov, hooks set by hand, settings
/// unreadable, not found). An agent on this machine that `drov init` can
/// install into and that does not have Drov yet is listed with the `drov
/// init` line that installs it; agents init installs nothing into (the
/// Copilot agents, whose hooks the user configures) and agents not on this
/// machine are not, since no command of Drov's would clear the warning.
/// Claude Code and Codex count as installed by their hooks, Pi by Drov's
/// package in its settings. A Drov hook (user-wide or in the current
/// project) whose program is missing or not executable fails the check: the
/// agent would run it before every tool call.
class HookInstallCheck : public application::ports::IDoctorCheck {
 public:
  HookInstallCheck(const application::ports::IHarnessRegistry& registry,
                   const application::ports::IProjectRootDetector& root_detector,
                   const application::ports::IFileSystem& file_system, std::string data_directory)
      : registry_(registry),
        root_detector_(root_detector),
        file_system_(file_system),
        data_directory_(std::move(data_directory)) {}

  std::string Category() const override { return "Hooks"; }
  application::ports::DoctorCheckResult Run() const override;

  /// `directory` has a hooks.json naming "drov hook" and a config.toml that
  /// enables the hooks feature.
  static bool IsCodexInstalledAt(const application::ports::IFileSystem& file_system,
                                 const std::string& directory);
  /// "`drov init --global --agent <key>`", or without --global when the
  /// agent has no global install.
  static std::string InstallHint(const application::ports::IAgentHarnessAdapter& adapter);
  /// Whether `drov init` writes anything for the agent, globally or into
  /// `project`.
  static bool InitInstallsInto(const application::ports::IAgentHarnessAdapter& adapter,
                               const std::string& project);

 private:
  /// The JSON files an agent's hooks live in, user-wide and in `project`.
  static std::vector<std::string> HookFiles(std::string_view key, const std::string& project);
  bool IsAdapterInstalled(std::string_view key, const std::string& project) const;

  const application::ports::IHarnessRegistry& registry_;
  const application::ports::IProjectRootDetector& root_detector_;
  const application::ports::IFileSystem& file_system_;
  std::string data_directory_;
};

/// "MCP server": Claude Code has the "drov" server where init registers it
/// and the agent reads it: "mcpServers" of ~/.claude.json (in
/// CLAUDE_CONFIG_DIR when that is set), else of the current project's
/// .mcp.json. A registered command that cannot start fails the check.
class McpServerCheck : public application::ports::IDoctorCheck {
 public:
  /// `claude` answers whether Claude Code is on this machine: without it no
  /// entry is expected, and `drov init` could not add one.
  McpServerCheck(const application::ports::IProjectRootDetector& root_detector,
                 const application::ports::IAgentHarnessAdapter* claude);
  std::string Category() const override { return "MCP"; }
  application::ports::DoctorCheckResult Run() const override;

 private:
  const application::ports::IProjectRootDetector& root_detector_;
  const application::ports::IAgentHarnessAdapter* claude_;
};

/// "OAuth token permissions": the OAuth token file, when there is one, is
/// closed to the group and to others.
class McpOAuthTokenFilePermissionsCheck : public application::ports::IDoctorCheck {
 public:
  explicit McpOAuthTokenFilePermissionsCheck(std::string token_file)
      : token_file_(std::move(token_file)) {}
  std::string Category() const override { return "MCP"; }
  application::ports::DoctorCheckResult Run() const override;

 private:
  std::string token_file_;
};

/// "Codex storage": Drov's data directory is writable (or, not made yet,
/// can be made on first use), and Codex's sandbox lists it as a writable
/// root.
class CodexStorageCheck : public application::ports::IDoctorCheck {
 public:
  using WritabilityProbe = std::function<bool(const std::string& directory)>;

  CodexStorageCheck(std::string data_directory, const application::ports::IFileSystem& file_system,
                    WritabilityProbe probe = ProbeWritable);
  std::string Category() const override { return "Codex Storage"; }
  application::ports::DoctorCheckResult Run() const override;

  /// Writes and deletes an empty ".drov-probe-<32 hex>" file; false when the
  /// directory is missing or either step fails.
  static bool ProbeWritable(const std::string& directory);
  /// Inside "[sandbox_workspace_write]", a line holding the directory as a
  /// TOML string: in double quotes (with TOML's escapes) or single quotes.
  static bool ConfigContainsWritableRoot(std::string_view config,
                                         const std::string& data_directory);
  /// The six lines (CRLF-separated) that make Codex's sandbox writable there.
  static std::string BuildTomlSnippet(const std::string& data_directory);

 private:
  std::string data_directory_;
  const application::ports::IFileSystem& file_system_;
  WritabilityProbe probe_;
  std::string config_path_;
};

/// "Codex install": Codex's home holds the Drov hook and MCP server entry.
class CodexInstallCheck : public application::ports::IDoctorCheck {
 public:
  explicit CodexInstallCheck(const application::ports::IFileSystem& file_system)
      : file_system_(file_system) {}
  std::string Category() const override { return "Codex"; }
  application::ports::DoctorCheckResult Run() const override;

  /// "[mcp_servers.drov]" has a command assignment and an args line naming
  /// "serve" in double quotes.
  static bool HasMcpServer(std::string_view config);

 private:
  const application::ports::IFileSystem& file_system_;
};

/// "Pi package": Pi's user settings name Drov's own Pi package by its path
/// under the data directory, and the package's files are there; the
/// registry name of earlier versions, which was never published and stops
/// Pi from starting, is reported.
class PiPackageCheck : public application::ports::IDoctorCheck {
 public:
  PiPackageCheck(std::string data_directory, const application::ports::IFileSystem& file_system)
      : data_directory_(std::move(data_directory)), file_system_(file_system) {}
  std::string Category() const override { return "Pi"; }
  application::ports::DoctorCheckResult Run() const override;

 private:
  std::string data_directory_;
  const application::ports::IFileSystem& file_system_;
};

}  // namespace drov::infrastructure::doctor

#endif  // DROV_INFRASTRUCTURE_DOCTOR_AGENT_INTEGRATION_CHECKS_H_
