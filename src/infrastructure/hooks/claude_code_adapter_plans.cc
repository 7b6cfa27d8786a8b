// Claude Code's install and uninstall plans.

#include <filesystem>
#include <stdexcept>

#include "common/argument_error.h"
#include "common/json_writer.h"
#include "infrastructure/hooks/claude_code_adapter.h"
#include "infrastructure/hooks/claude_config_paths.h"
#include "infrastructure/hooks/codex_adapter.h"
#include "infrastructure/hooks/drov_program_path.h"
#include "infrastructure/skills/skill_renderer.h"

namespace drov::infrastructure::hooks {

using domain::hooks::InstallOperation;
using domain::hooks::InstallPlan;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallPlan;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHookEvent = "PreToolUse";
constexpr const char* kServersKey = "mcpServers";
constexpr const char* kServerName = "drov";
constexpr const char* kMarker = "drov";
constexpr const char* kInstructions =
    "## Drov \u2014 Command Compression\n"
    "\n"
    "Drov is active as a PreToolUse hook.\n"
    "- **Bash**: Commands are rewritten for compressed, token-efficient output.\n"
    "- **Read**: Large code files are redirected through Drov's smart reader (outline mode). Use `drov_read` MCP "
    "tool for explicit control over read mode (full | outline | signatures | pruned | smart).\n"
    "- **Read (Markdown)**: Large `.md` files are compressed to a heading outline. Use `drov md <file> --section "
    "\"<heading>\"` to read a specific section, or `drov md <file> --toc` for the full structure.\n"
    "\n"
    "Run `drov doctor` to verify setup.";

struct UserPaths {
  std::string settings;      // ~/.claude/settings.json
  std::string skill_folder;  // ~/.claude/skills/drov
  std::string servers;       // ~/.claude.json
  std::string instructions;  // ~/.claude/CLAUDE.md

  static UserPaths Resolve() {
    const fs::path claude = ClaudeConfigPaths::ResolveUserDirectory();
    return UserPaths{(claude / "settings.json").string(), (claude / "skills" / "drov").string(),
                     ClaudeConfigPaths::ResolveStateFile(), (claude / "CLAUDE.md").string()};
  }
};

struct ProjectPaths {
  std::string settings;  // <root>/.claude/settings.local.json
  std::string servers;   // <root>/.mcp.json

  static ProjectPaths Resolve(const std::string& root) {
    return ProjectPaths{(fs::path(root) / ".claude" / "settings.local.json").string(),
                        (fs::path(root) / ".mcp.json").string()};
  }
};

// Every tool; the hook command recognises Claude Code's payloads by their
// shape, so it needs no --agent.
std::string HookJson(std::string_view program) {
  common::JsonWriter json(common::JsonStyle{false, common::JsonEscaping::kMinimal});
  json.BeginObject().Member("matcher", "").Key("hooks").BeginArray();
  json.BeginObject()
      .Member("type", "command")
      .Member("command", CodexAdapter::QuoteShellToken(program) + " hook")
      .Member("timeout", 5)
      .EndObject();
  json.EndArray().EndObject();
  return std::move(json).Take();
}

// Claude Code starts the server without a shell: the path goes in verbatim.
std::string ServerJson(std::string_view program) {
  common::JsonWriter json(common::JsonStyle{false, common::JsonEscaping::kMinimal});
  json.BeginObject().Member("type", "stdio").Member("command", program).Key("args").BeginArray();
  json.String("serve");
  json.EndArray().EndObject();
  return std::move(json).Take();
}

}  // namespace

ClaudeCodeAdapter::ClaudeCodeAdapter(const ClaudePermissionGate& gate, const application::ports::ISkillRenderer& renderer,
                                     ProgramPath program_path)
    : gate_(gate),
      renderer_(renderer),
      program_path_(program_path ? std::move(program_path) : ProgramPath(ResolveRunningDrovProgramPath)) {}

std::string ClaudeCodeAdapter::InstalledProgram() const {
  std::optional<std::string> program = program_path_();
  if (!program) {
    throw std::runtime_error(
        "Cannot tell which drov program Claude Code should start: this program's path is unknown or not named "
        "drov, and no drov is on PATH. Run `drov init` with the installed drov.");
  }
  return *std::move(program);
}

InstallPlan ClaudeCodeAdapter::GetInstallPlan(bool global, const std::optional<std::string>& project_root) const {
  const std::string program = InstalledProgram();
  if (global) {
    const UserPaths paths = UserPaths::Resolve();
    return {{
        InstallOperation::PatchJsonHook{paths.settings, kHookEvent, HookJson(program)},
        InstallOperation::WriteFile{(fs::path(paths.skill_folder) / "SKILL.md").string(),
                                    renderer_.ReadResource(skills::kSkillResource)},
        InstallOperation::PatchJsonObject{paths.servers, kServersKey, kServerName, ServerJson(program)},
        InstallOperation::InjectFencedBlock{paths.instructions, kMarker, kInstructions, true},
    }};
  }
  if (!project_root) {
    throw common::ArgumentError("projectRoot", "Project root is required for project-scoped Claude install plans.");
  }
  const ProjectPaths paths = ProjectPaths::Resolve(*project_root);
  return {{
      InstallOperation::PatchJsonHook{paths.settings, kHookEvent, HookJson(program)},
      InstallOperation::PatchJsonObject{paths.servers, kServersKey, kServerName, ServerJson(program)},
  }};
}

UninstallPlan ClaudeCodeAdapter::GetUninstallPlan(bool global, const std::optional<std::string>& project_root) const {
  // Drov's own entry is found under its matcher whatever program it names,
  // so a program that cannot tell its path still removes it.
  const std::string hook_json = HookJson(program_path_().value_or("drov"));
  if (global) {
    const UserPaths paths = UserPaths::Resolve();
    return {{
        UninstallOperation::RemoveJsonHook{paths.settings, kHookEvent, hook_json},
        // Drov's document, then its folder unless the user added to it.
        UninstallOperation::DeleteFile{(fs::path(paths.skill_folder) / "SKILL.md").string()},
        UninstallOperation::DeleteDirectory{paths.skill_folder},
        UninstallOperation::RemoveJsonObject{paths.servers, kServersKey, kServerName},
        UninstallOperation::RemoveJsonObject{paths.settings, kServersKey, kServerName},
        UninstallOperation::RemoveFencedBlock{paths.instructions, kMarker},
    }};
  }
  if (!project_root) {
    throw common::ArgumentError("projectRoot",
                                "Project root is required for project-scoped Claude uninstall plans.");
  }
  const ProjectPaths paths = ProjectPaths::Resolve(*project_root);
  return {{
      UninstallOperation::RemoveJsonHook{paths.settings, kHookEvent, hook_json},
      UninstallOperation::RemoveJsonObject{paths.servers, kServersKey, kServerName},
      UninstallOperation::RemoveJsonObject{paths.settings, kServersKey, kServerName},
  }};
}

}  // namespace drov::infrastructure::hooks
