#include "infrastructure/hooks/claude_permission_gate.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "common/text.h"
#include "infrastructure/hooks/claude_permission_rules.h"
#include "infrastructure/rewrite/segment_text.h"
#include "infrastructure/system/regular_file.h"

namespace drov::infrastructure::hooks {

namespace {

using domain::hooks::AgentHookInput;

constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
constexpr const char* kLogCategory = "Drov.Hooks";

std::optional<std::string> PayloadString(const AgentHookInput& input, const char* name) {
  if (input.raw_payload == nullptr || !input.raw_payload->is_object()) return std::nullopt;
  auto member = input.raw_payload->find(name);
  if (member == input.raw_payload->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::string Join(const std::string& directory, const char* relative) {
  return (std::filesystem::path(directory) / relative).string();
}

/// Adds a file's rules; false when the file exists but its rules cannot be
/// known.
bool AddSettingsFile(const std::string& path, ClaudePermissionRules& rules, bool read_rules = false) {
  const system::RegularFileRead read = system::ReadRegularFile(path, kMaxSettingsBytes);
  if (read.status == system::RegularFileStatus::kMissing) return true;
  if (read.status != system::RegularFileStatus::kRead) {
    common::Log(common::LogLevel::kDebug, kLogCategory, "Permission rules not read: " + read.message);
    return false;
  }
  std::optional<PermissionLists> lists = PermissionLists::Read(read.bytes);
  if (!lists) {
    common::Log(common::LogLevel::kDebug, kLogCategory,
                "Permission rules not read: '" + path + "' is not valid JSON");
    return false;
  }
  if (read_rules) {
    rules.AddReadRules(*lists, std::filesystem::path(path).parent_path().string());
  } else {
    rules.Add(*lists);
  }
  return true;
}

}  // namespace

std::vector<std::string> SettingsPermissionGate::ManagedSettingsFiles() {
#if defined(__APPLE__)
  return {"/Library/Application Support/ClaudeCode/managed-settings.json"};
#else
  return {"/etc/claude-code/managed-settings.json"};
#endif
}

std::optional<std::string> SettingsPermissionGate::ProjectDirectory(const AgentHookInput& input) const {
  if (places_.claude_project_dir && !places_.claude_project_dir->empty()) {
    return places_.claude_project_dir;
  }
  if (auto cwd = PayloadString(input, "cwd"); cwd && !cwd->empty()) return cwd;
  try {
    return detector_.Detect(places_.current_directory);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> SettingsPermissionGate::SettingsFiles(const AgentHookInput& input) const {
  std::vector<std::string> files = places_.managed_settings;
  if (!places_.home.empty()) files.push_back(Join(places_.home, ".claude/settings.json"));
  if (auto project = ProjectDirectory(input)) {
    files.push_back(Join(*project, ".claude/settings.json"));
    files.push_back(Join(*project, ".claude/settings.local.json"));
  }
  return files;
}

bool SettingsPermissionGate::AllowsRewrite(const AgentHookInput& input) const {
  const std::string line = input.command.value_or(std::string());
  // The line itself and each of its segments: a rule may name either.
  std::vector<std::string> commands{std::string(common::Trim(line))};
  std::vector<std::string> segments;
  for (const rewrite::Segment& segment : rewrite::SplitOnOperators(lexer_.Lex(line))) {
    std::string text(common::Trim(rewrite::JoinValues(segment.tokens)));
    if (!text.empty()) segments.push_back(text);
  }
  commands.insert(commands.end(), segments.begin(), segments.end());

  ClaudePermissionRules rules;
  for (const std::string& file : SettingsFiles(input)) {
    if (!AddSettingsFile(file, rules)) return false;
  }
  if (rules.DeniesOrAsksAbout(commands)) return false;
  if (PayloadString(input, "permission_mode") == "bypassPermissions") return true;
  return rules.AllowsEach(segments);
}

bool SettingsPermissionGate::AllowsRedirect(const AgentHookInput& input) const {
  const std::string path = input.path.value_or(std::string());
  if (path.empty()) return false;
  std::optional<std::string> project = ProjectDirectory(input);
  std::filesystem::path full(path);
  if (full.is_relative()) {
    std::optional<std::string> cwd = PayloadString(input, "cwd");
    full = std::filesystem::path(cwd && !cwd->empty() ? *cwd : places_.current_directory) / full;
  }
  const std::string full_path = full.lexically_normal().string();
  ClaudePermissionRules rules;
  for (const std::string& file : SettingsFiles(input)) {
    if (!AddSettingsFile(file, rules, /*read_rules=*/true)) return false;
  }
  for (const auto& [rule, directory] : rules.read_deny_or_ask) {
    if (rule.Covers(full_path, directory, project.value_or(places_.current_directory), places_.home)) return false;
  }
  return true;
}

}  // namespace drov::infrastructure::hooks
