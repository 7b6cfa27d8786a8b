#include "cli/commands/init_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/text.h"
#include "infrastructure/hooks/claude_compression_summary.h"
#include "infrastructure/hooks/claude_config_paths.h"
#include "infrastructure/hooks/claude_permission_gate.h"
#include "infrastructure/hooks/codex_config_paths.h"
#include "infrastructure/hooks/toml_config_edits.h"

namespace drov::cli::commands {
namespace {

using application::ports::McpImportCandidateStatus;
using application::ports::McpImportScope;
using domain::hooks::InstallReport;
using domain::hooks::InstallStatus;

void Write(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

std::string_view StatusIcon(InstallStatus status) {
  switch (status) {
    case InstallStatus::kInstalled: return "\u2713";
    case InstallStatus::kAlreadyPresent: return "\u21B7";
    case InstallStatus::kSkipped: return "\u2013";
    case InstallStatus::kWarning:
    case InstallStatus::kError: return "!";
  }
  return "?";
}

std::string_view ImportIcon(McpImportCandidateStatus status) {
  switch (status) {
    case McpImportCandidateStatus::kImportable: return "+";
    case McpImportCandidateStatus::kSkippedSelf: return "-";
    case McpImportCandidateStatus::kSkippedUnsafeSecret:
    case McpImportCandidateStatus::kSkippedIncomplete:
    case McpImportCandidateStatus::kParseError: return "!";
    case McpImportCandidateStatus::kSkippedUnsupported:
    case McpImportCandidateStatus::kSkippedDuplicate: return "=";
    case McpImportCandidateStatus::kSkippedConflict: return "~";
  }
  return "?";
}

bool HasStatus(const InstallReport& report, InstallStatus a, InstallStatus b) {
  for (const auto& entry : report.entries) {
    if (entry.status == a || entry.status == b) return true;
  }
  return false;
}

// Which commands Claude Code's hook will compress, from the user's own rules.
std::string ClaudeSummary() {
  const std::filesystem::path user =
      std::filesystem::path(infrastructure::hooks::ClaudeConfigPaths::ResolveUserDirectory()) / "settings.json";
  return infrastructure::hooks::ClaudeCompressionSummary(
      infrastructure::hooks::SettingsPermissionGate::ManagedSettingsFiles(), user.string());
}

// The report holds Drov's Codex hook, installed now or before.
bool HasCodexHook(const InstallReport& report) {
  for (const auto& entry : report.entries) {
    if (entry.description.starts_with("Hook in ") &&
        (entry.status == InstallStatus::kInstalled || entry.status == InstallStatus::kAlreadyPresent)) {
      return true;
    }
  }
  return false;
}

std::string FormatReport(const InstallReport& report) {
  std::string out = "[" + report.harness_key + "]\n";
  for (const auto& entry : report.entries) {
    out += "  " + std::string(StatusIcon(entry.status)) + " " + entry.description;
    if (entry.detail) out += " (" + *entry.detail + ")";
    out += "\n";
  }
  if (report.harness_key == "codex" && HasCodexHook(report)) {
    // Codex skips a hook the user has not approved, silently; `codex exec`
    // never asks.
    out += "  ! Codex runs the Drov hook only once you approve it: start `codex`, type `/hooks` and trust it "
           "(again after each change to the hook). Until then commands run uncompressed; `drov doctor` shows "
           "the approval.\n";
  }
  return out;
}

Option Flag(const char* name, const char* description) {
  Option option;
  option.aliases = {name};
  option.description = description;
  return option;
}

Option Text(const char* name, const char* value_name, const char* description) {
  Option option = Flag(name, description);
  option.value_name = value_name;
  option.arity = OptionArity::kOne;
  return option;
}

}  // namespace

std::string InitCommand::PrintImportReport(const application::ports::McpImportReport& report) {
  std::string lines;
  for (const auto& source : report.sources) {
    for (const auto& connection : source.connections) {
      lines += "  " + std::string(ImportIcon(connection.status)) + " " +
               (connection.status == McpImportCandidateStatus::kImportable ? "imported " : "skipped ") +
               connection.source_name;
      if (connection.detail) lines += " (" + *connection.detail + ")";
      lines += "\n";
    }
  }
  return lines.empty() ? lines : "[mcp-import]\n" + lines;
}

std::string InitCommand::StorageHint(bool for_codex, const std::string& storage_directory) {
  if (for_codex) {
    const std::string config =
        (std::filesystem::path(infrastructure::hooks::CodexConfigPaths::ResolveHome()) / "config.toml").string();
    // The sandbox_mode line is the user's to add: init never writes it.
    return "\n  If running inside a Codex sandbox, add " + storage_directory + " to writable roots in " + config +
           ":\n\n    sandbox_mode = \"workspace-write\"\n\n    [sandbox_workspace_write]\n    writable_roots = [\n      " +
           infrastructure::hooks::ToTomlBasicStringLiteral(storage_directory) + "\n    ]\n";
  }
  return "\n  Drov could not provision its storage directory. Ensure this path exists and is writable:\n\n    " +
         storage_directory +
         "\n\n  You can also set a different storage path with `storage_path` in your Drov config.\n";
}

Command InitCommand::Build() const {
  Command init("init", "Install Drov hooks and skills into detected agent harness config files.");
  init.AddOption(Flag("--global", "Install into user-level config locations (~/.claude, etc.). This is the default."));
  init.AddOption(Flag("--project", "Install into the detected project root only."));
  init.AddOption(Flag("--all", "Install globally and into the detected project root when available."));
  init.AddOption(Text("--project-root", "project-root", "Explicit project root for --project or --all."));
  init.AddOption(Text("--agent", "agent", "Install only for the named harness (e.g. claude, codex)."));
  init.AddOption(Flag("--dry-run", "Show what would be installed without writing any files."));
  init.AddOption(Flag("--skip-mcp-import", "Skip importing MCP servers from agent config files."));
  init.SetAction([service = init_service_, data_options = data_options_, prepare_dry_run = prepare_dry_run_](
                     const ParseResult& parsed, InvocationContext& context) {
    const bool global = parsed.Has("--global");
    const bool project = parsed.Has("--project");
    const bool all = parsed.Has("--all");
    const bool dry_run = parsed.Has("--dry-run");
    std::optional<std::string> project_root = parsed.Value("--project-root");
    if (project_root && common::IsNullOrWhiteSpace(*project_root)) project_root.reset();
    const std::optional<std::string> agent = parsed.Value("--agent");

    if (all && (global || project)) {
      Write(stderr, "`--all` cannot be combined with `--global` or `--project`.\n");
      return 1;
    }
    if (global && project) {
      Write(stderr, "Use `drov init --all` to install both global and project-local integration.\n");
      return 1;
    }
    if (project_root && !project && !all) {
      Write(stderr, "`--project-root` requires `--project` or `--all`.\n");
      return 1;
    }
    const McpImportScope scope = all ? McpImportScope::kAll : project ? McpImportScope::kProject : McpImportScope::kGlobal;

    if (dry_run) {
      if (prepare_dry_run) prepare_dry_run();
      Write(stdout, "Dry run \u2014 no files will be written.\n\n");
      std::fflush(stdout);
    }
    const application::services::InitResult result =
        service().InstallAsync(scope, agent, project_root, dry_run, context.StopToken(), parsed.Has("--skip-mcp-import"));

    if (result.error_message) {
      std::fflush(stdout);
      Write(stderr, *result.error_message + "\n");
      bool storage_failed = false;
      for (const InstallReport& report : result.reports) {
        if (report.harness_key == "storage" && HasStatus(report, InstallStatus::kError, InstallStatus::kError)) {
          storage_failed = true;
        }
      }
      if (storage_failed) {
        Write(stderr, StorageHint(agent && *agent == "codex", data_options().data_directory));
      } else {
        Write(stderr, "Run `drov init` for global setup, or pass `--project-root <path>` if this is intentional.\n");
      }
      return 1;
    }
    if (result.reports.empty()) {
      Write(stderr, agent ? "Agent '" + *agent + "' not found. Run `drov skill list` to see available harnesses.\n"
                          : std::string("No harnesses detected.\n"));
      return 1;
    }

    bool failed = false;
    bool claude = false;
    std::string out;
    for (const InstallReport& report : result.reports) {
      out += FormatReport(report);
      failed = failed || HasStatus(report, InstallStatus::kError, InstallStatus::kError);
      claude = claude || (report.harness_key == "claude" &&
                          HasStatus(report, InstallStatus::kInstalled, InstallStatus::kAlreadyPresent));
    }
    if (result.import_report) out += PrintImportReport(*result.import_report);
    if (result.project_skipped && scope == McpImportScope::kAll) {
      out += "Project setup skipped \u2014 no project root detected.\n";
    } else if (scope == McpImportScope::kGlobal && result.project_root) {
      out += "Detected project: " + *result.project_root + ". Run `drov init --project` to add project-local integration.\n";
    }
    if (claude) out += "Claude Code: " + ClaudeSummary() + "\n";
    Write(stdout, out);
    return failed ? 1 : 0;
  });
  return init;
}

}  // namespace drov::cli::commands
