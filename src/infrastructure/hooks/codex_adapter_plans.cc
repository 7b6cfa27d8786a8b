// Codex's install and uninstall plans, and where Codex finds the program.

#include <cstdlib>
#include <filesystem>

#include <utf8proc.h>

#include "common/argument_error.h"
#include "common/json_writer.h"
#include "common/text.h"
#include "infrastructure/hooks/codex_adapter.h"
#include "infrastructure/hooks/codex_config_paths.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/hooks/toml_config_edits.h"
#include "infrastructure/skills/skill_renderer.h"
#include "infrastructure/storage/drov_data_options_factory.h"
#include "infrastructure/system/program_search.h"

namespace drov::infrastructure::hooks {

using domain::hooks::InstallOperation;
using domain::hooks::InstallPlan;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallPlan;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHookEvent = "PreToolUse";
// Codex has named its shell tool in all these ways.
constexpr const char* kShellMatcher = R"(^(Bash|bash|Shell|shell|command|exec_command|functions\.exec_command)$)";
constexpr const char* kLegacyMatcher = "Bash";
constexpr const char* kBareHookCommand = "drov hook --agent codex";
constexpr const char* kServerTable = "mcp_servers.drov";
// The marked block of AGENTS.md that holds the rules: Codex passes AGENTS.md
// to the model as written and expands no "@file" include.
constexpr const char* kRulesMarker = "drov";

// Paths of one scope.
struct Paths {
  std::string hooks;         // <config folder>/hooks.json
  std::string config;        // <config folder>/config.toml
  std::string agents;        // <root>/AGENTS.md
  // Earlier versions wrote the rules to DROV.md and included it from
  // AGENTS.md; uninstall still takes both away.
  std::string legacy_rules;         // <root>/DROV.md
  std::string legacy_include_line;  // "@" + DROV.md's path globally, "@DROV.md" in a project

  static Paths Resolve(bool global, const std::optional<std::string>& project_root) {
    const fs::path root = CodexConfigPaths::ResolveRoot(global, project_root);
    const fs::path config_folder = global ? root : root / ".codex";
    const std::string rules = (root / "DROV.md").string();
    return Paths{(config_folder / "hooks.json").string(), (config_folder / "config.toml").string(),
                 (root / "AGENTS.md").string(), rules, global ? "@" + rules : "@DROV.md"};
  }
};

std::string HookJson(std::string_view matcher, std::string_view command) {
  common::JsonWriter json(common::JsonStyle{false, common::JsonEscaping::kMinimal});
  json.BeginObject().Member("matcher", matcher).Key("hooks").BeginArray();
  json.BeginObject().Member("type", "command").Member("command", command).Member("timeout", 30).EndObject();
  json.EndArray().EndObject();
  return std::move(json).Take();
}

// The rules document without its final line breaks: the block's end marker
// follows on the next line.
std::string RulesBlock(const application::ports::ISkillRenderer& renderer) {
  return std::string(common::TrimEnd(renderer.ReadResource(skills::kRulesResource)));
}

// The user switched Codex's hooks off ("hooks = false" in [features]): a
// choice Drov keeps, so no hook is installed. An unreadable file counts as
// not switched off; the feature edit then reports the problem.
bool HooksSwitchedOff(const std::string& config_path) {
  try {
    const std::optional<std::string> text = ReadConfigFile(config_path);
    return text && CodexHooksSwitchedOff(SplitLinesAtAnyBreak(*text));
  } catch (const ConfigFileError&) {
    return false;
  }
}

}  // namespace

std::string CodexAdapter::ResolveDrovBinaryPath() {
  const char* path = std::getenv("PATH");
  // The hook runs from any directory, so a relative entry names nothing fixed.
  return system::SearchPath("drov", path == nullptr ? "" : path, system::PathEntries::kAbsolute,
                            system::IsExecutableFile)
      .value_or("drov");
}

bool CodexAdapter::NeedsShellQuoting(char32_t character) {
  switch (character) {
    case '-':
    case '.':
    case '/':
    case ':':
    case '_':
      return false;
    default:
      break;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(character))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return false;
    default:
      return true;
  }
}

std::string CodexAdapter::QuoteShellToken(std::string_view token) {
  bool needs_quotes = token.empty();
  for (const common::DecodedChar& c : common::Utf8Chars(token)) {
    if (!c.valid || NeedsShellQuoting(c.code_point)) {
      needs_quotes = true;
      break;
    }
  }
  if (!needs_quotes) return std::string(token);
  std::string quoted = "'";
  for (char c : token) {
    if (c == '\'') {
      quoted += "'\"'\"'";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string CodexAdapter::ResolveDrovHookCommand() {
  return QuoteShellToken(ResolveDrovBinaryPath()) + " hook --agent codex";
}

std::string CodexAdapter::CreateHookJson(std::string_view command) { return HookJson(kShellMatcher, command); }

std::string CodexAdapter::CreateLegacyHookJson(std::string_view command) {
  return HookJson(kLegacyMatcher, command);
}

InstallPlan CodexAdapter::GetInstallPlan(bool global, const std::optional<std::string>& project_root) const {
  if (!global && !project_root) {
    throw common::ArgumentError("projectRoot", "Project root is required for project-scoped Codex install plans.");
  }
  const Paths paths = Paths::Resolve(global, project_root);
  const std::string program = ResolveDrovBinaryPath();
  const std::string writable_root = WritableRoot();
  // A basic string escapes control characters too: a line break in a PATH
  // entry must not end the value and start a line of its own.
  const std::string server_table = "command = " + ToTomlBasicStringLiteral(program) + "\nargs = [\"serve\"]";
  InstallPlan plan;
  // The feature operation reports the kept "hooks = false" with a "!" line.
  if (!HooksSwitchedOff(paths.config)) {
    plan.operations.push_back(
        InstallOperation::PatchJsonHook{paths.hooks, kHookEvent, CreateHookJson(ResolveDrovHookCommand())});
  }
  plan.operations.insert(plan.operations.end(),
                         {
                             InstallOperation::EnsureCodexHooksFeature{paths.config},
                             InstallOperation::EnsureCodexWritableRoot{paths.config, writable_root},
                             InstallOperation::PatchTomlSection{paths.config, kServerTable, server_table},
                             InstallOperation::InjectFencedBlock{paths.agents, kRulesMarker, RulesBlock(renderer_), true},
                         });
  return plan;
}

std::string CodexAdapter::WritableRoot() const {
  return data_options_ ? data_options_().data_directory : storage::DefaultDrovDataOptions().data_directory;
}

UninstallPlan CodexAdapter::GetUninstallPlan(bool global, const std::optional<std::string>& project_root) const {
  const Paths paths = Paths::Resolve(global, project_root);
  const std::string command = ResolveDrovHookCommand();
  // Codex records approvals in the user's configuration, for either scope.
  const std::string user_config = (fs::path(CodexConfigPaths::ResolveHome()) / "config.toml").string();
  return {{
      UninstallOperation::RemoveCodexHookApproval{user_config, paths.hooks},
      UninstallOperation::RemoveJsonHook{paths.hooks, kHookEvent, CreateHookJson(command)},
      UninstallOperation::RemoveJsonHook{paths.hooks, kHookEvent, CreateHookJson(kBareHookCommand)},
      UninstallOperation::RemoveJsonHook{paths.hooks, kHookEvent, CreateLegacyHookJson(command)},
      UninstallOperation::RemoveJsonHook{paths.hooks, kHookEvent, CreateLegacyHookJson(kBareHookCommand)},
      UninstallOperation::RemoveTomlSection{paths.config, kServerTable},
      UninstallOperation::RemoveCodexHooksFeatureIfUnused{paths.config, paths.hooks},
      UninstallOperation::RemoveCodexWritableRoot{paths.config, WritableRoot()},
      UninstallOperation::RemoveFencedBlock{paths.agents, kRulesMarker},
      UninstallOperation::DeleteFile{paths.legacy_rules},
      UninstallOperation::RemoveLine{paths.agents, paths.legacy_include_line},
  }};
}

}  // namespace drov::infrastructure::hooks
