#include "infrastructure/hooks/claude_permission_gate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "common/text.h"
#include "infrastructure/hooks/claude_config_paths.h"
#include "infrastructure/hooks/claude_permission_rules.h"
#include "infrastructure/hooks/claude_project_trust.h"
#include "infrastructure/hooks/permission_modes.h"
#include "infrastructure/rewrite/wrap_rule.h"
#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::hooks {

namespace {

using domain::hooks::AgentHookInput;

// The agent's global configuration also holds every project's history.
constexpr std::size_t kMaxGlobalConfigBytes = 64 * 1024 * 1024;
constexpr const char* kLogCategory = "Drov.Hooks";

std::optional<std::string> PayloadString(const AgentHookInput& input, const char* name) {
  if (input.raw_payload == nullptr || !input.raw_payload->is_object()) return std::nullopt;
  auto member = input.raw_payload->find(name);
  if (member == input.raw_payload->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::string Join(const std::string& directory, std::string_view relative) {
  return (std::filesystem::path(directory) / relative).lexically_normal().string();
}

std::string Absolute(const std::string& path, const std::string& base) {
  if (!path.empty() && path.front() == '/') return std::filesystem::path(path).lexically_normal().string();
  return Join(base, path);
}

/// Where a settings document comes from, which decides whether its allow
/// rules count.
enum class Source { kManaged, kUser, kProject, kLocal, kFlag };

/// One settings document's lists; none when it exists but its rules cannot
/// be known. A missing file gives empty lists.
std::optional<PermissionLists> ReadSettingsFile(const std::string& path) {
  const system::RegularFileRead read = system::ReadRegularFile(path, system::kMaxSettingsFileBytes);
  if (read.status == system::RegularFileStatus::kMissing) return PermissionLists();
  if (read.status != system::RegularFileStatus::kRead) {
    common::Log(common::LogLevel::kDebug, kLogCategory, "Permission rules not read: " + read.message);
    return std::nullopt;
  }
  std::optional<PermissionLists> lists = PermissionLists::Read(read.bytes);
  if (!lists) {
    common::Log(common::LogLevel::kDebug, kLogCategory,
                "Permission rules not read: '" + path + "' is not valid JSON");
  }
  return lists;
}

/// The `*.json` files of a drop-in directory, hidden ones left out, in name
/// order; none when it exists but cannot be listed.
std::optional<std::vector<std::string>> DropInFiles(const std::string& directory) {
  std::vector<std::string> files;
  if (directory.empty()) return files;
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return files;
    return std::nullopt;
  }
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with('.') && name.ends_with(".json")) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

/// The rules that apply to one call.
struct SettingsPermissionGate::Gathered {
  ClaudePermissionRules rules;
  /// The agent's added working directories, absolute.
  std::vector<std::string> directories;
  /// The payload's mode, else the command line's; absent when neither says.
  std::optional<std::string> mode;
  /// The modes the settings documents start a session in.
  std::vector<std::string> default_modes;
  /// A settings document turns the agent's sandbox on.
  bool sandboxed = false;
  /// A settings document refuses bypass mode.
  bool bypass_disabled = false;
  /// Where relative Read rules of the project point.
  std::string project;
};

namespace {

// The texts the agent's shell rules are matched against: the line, each
// segment between `&&`, `||` and `;`, and each simple command.
struct LineTexts {
  std::vector<std::string> all;
  std::vector<std::string> commands;
};

LineTexts TextsOf(std::string_view line, const common::ShellLine& parsed) {
  LineTexts texts;
  texts.all.emplace_back(common::Trim(line));
  for (const common::ShellSegment& segment : parsed.Segments()) {
    texts.all.emplace_back(line.substr(segment.begin, segment.end - segment.begin));
  }
  for (const common::ShellCommand& command : parsed.commands) {
    texts.commands.emplace_back(line.substr(command.begin, command.end - command.begin));
  }
  texts.all.insert(texts.all.end(), texts.commands.begin(), texts.commands.end());
  return texts;
}

}  // namespace

std::vector<std::string> SettingsPermissionGate::ManagedSettingsFiles() {
#if defined(__APPLE__)
  return {"/Library/Application Support/ClaudeCode/managed-settings.json"};
#else
  return {"/etc/claude-code/managed-settings.json"};
#endif
}

std::string SettingsPermissionGate::ManagedSettingsDirectory() {
#if defined(__APPLE__)
  return "/Library/Application Support/ClaudeCode/managed-settings.d";
#else
  return "/etc/claude-code/managed-settings.d";
#endif
}

std::string SettingsPermissionGate::UserSettingsFile() const {
  return Join(ClaudeConfigPaths::UserDirectoryFor(places_.home, places_.claude_config_dir), "settings.json");
}

std::string SettingsPermissionGate::ProjectDirectory(const AgentHookInput& input, const ClaudeLaunch& launch) const {
  if (places_.claude_project_dir && !places_.claude_project_dir->empty()) return *places_.claude_project_dir;
  if (!launch.working_directory.empty()) return launch.working_directory;
  if (auto cwd = PayloadString(input, "cwd"); cwd && !cwd->empty()) return *cwd;
  try {
    if (auto root = detector_.Detect(places_.current_directory)) return *root;
  } catch (const std::exception&) {
  }
  return places_.current_directory;
}

std::string SettingsPermissionGate::CallDirectory(const AgentHookInput& input) const {
  std::optional<std::string> cwd = PayloadString(input, "cwd");
  return cwd && !cwd->empty() ? std::move(*cwd) : places_.current_directory;
}

bool SettingsPermissionGate::TrustsProject(const std::string& project) const {
  const std::string file = ClaudeConfigPaths::StateFileFor(places_.home, places_.claude_config_dir);
  const system::RegularFileRead read = system::ReadRegularFile(file, kMaxGlobalConfigBytes);
  if (read.status != system::RegularFileStatus::kRead) return false;
  std::optional<ClaudeProjectTrust> trust = ClaudeProjectTrust::Read(read.bytes);
  if (!trust) return false;
  if (trust->Trusts(project)) return true;
  // The agent keys a folder by its real path.
  std::optional<std::string> real = system::RealPath(project);
  return real && trust->Trusts(*real);
}

std::shared_ptr<const std::optional<SettingsPermissionGate::Gathered>> SettingsPermissionGate::Gather(
    const AgentHookInput& input) const {
  if (input.raw_payload == nullptr) return std::make_shared<const std::optional<Gathered>>(Collect(input));
  const std::lock_guard lock(gathered_mutex_);
  if (gathered_ == nullptr || gathered_payload_ != input.raw_payload) {
    gathered_ = std::make_shared<const std::optional<Gathered>>(Collect(input));
    gathered_payload_ = input.raw_payload;
  }
  return gathered_;
}

std::optional<SettingsPermissionGate::Gathered> SettingsPermissionGate::Collect(const AgentHookInput& input) const {
  std::optional<ClaudeLaunch> launch = launch_ ? launch_() : std::nullopt;
  if (!launch) {
    common::Log(common::LogLevel::kDebug, kLogCategory, "Claude Code's process not found: its rules are unknown");
    return std::nullopt;
  }
  const ClaudeLaunchOptions options = ClaudeLaunchOptions::Parse(launch->arguments);
  const std::string base = launch->working_directory.empty() ? places_.current_directory : launch->working_directory;
  Gathered gathered;
  gathered.project = ProjectDirectory(input, *launch);

  struct Document {
    Source source;
    PermissionLists lists;
    std::string directory;  // what "/"-anchored Read rules are relative to
  };
  std::vector<Document> documents;
  auto add_file = [&](Source source, const std::string& path) {
    std::optional<PermissionLists> lists = ReadSettingsFile(path);
    if (!lists) return false;
    documents.push_back({source, std::move(*lists), std::filesystem::path(path).parent_path().string()});
    return true;
  };
  std::vector<std::string> managed = places_.managed_settings;
  std::optional<std::vector<std::string>> drop_ins = DropInFiles(places_.managed_settings_directory);
  if (!drop_ins) return std::nullopt;
  managed.insert(managed.end(), drop_ins->begin(), drop_ins->end());
  for (const std::string& file : managed) {
    if (!add_file(Source::kManaged, file)) return std::nullopt;
  }
  if (!add_file(Source::kUser, UserSettingsFile()) ||
      !add_file(Source::kProject, Join(gathered.project, ".claude/settings.json")) ||
      !add_file(Source::kLocal, Join(gathered.project, ".claude/settings.local.json"))) {
    return std::nullopt;
  }
  if (options.settings) {
    const std::string_view text = common::Trim(*options.settings);
    if (text.starts_with('{')) {
      std::optional<PermissionLists> lists = PermissionLists::Read(text);
      if (!lists) return std::nullopt;
      documents.push_back({Source::kFlag, std::move(*lists), base});
    } else if (!add_file(Source::kFlag, Absolute(std::string(text), base))) {
      return std::nullopt;
    }
  }
  // The agent's own allow and deny lists, as one more document.
  PermissionLists arguments;
  arguments.allow = options.allowed_tools;
  arguments.deny = options.disallowed_tools;
  arguments.additional_directories = options.added_directories;
  documents.push_back({Source::kFlag, std::move(arguments), base});

  const bool managed_only = std::any_of(documents.begin(), documents.end(), [](const Document& d) {
    return d.source == Source::kManaged && d.lists.managed_rules_only;
  });
  // Trust is read only when a project's file would grant something.
  std::optional<bool> trusted;
  auto grants = [&](const Document& document) {
    if (document.lists.allow.empty() && document.lists.additional_directories.empty()) return false;
    switch (document.source) {
      case Source::kManaged:
        return true;
      case Source::kUser:
        return !managed_only && options.ReadsSource("user");
      case Source::kFlag:
        return !managed_only;
      case Source::kProject:
      case Source::kLocal:
        if (managed_only || !options.ReadsSource(document.source == Source::kProject ? "project" : "local")) {
          return false;
        }
        if (!trusted) trusted = TrustsProject(gathered.project);
        return *trusted;
    }
    return false;
  };
  for (const Document& document : documents) {
    gathered.sandboxed = gathered.sandboxed || document.lists.sandbox_enabled;
    gathered.bypass_disabled = gathered.bypass_disabled || document.lists.bypass_disabled;
    if (document.lists.default_mode) gathered.default_modes.push_back(*document.lists.default_mode);
    const bool with_allow = grants(document);
    gathered.rules.Add(document.lists, with_allow);
    gathered.rules.AddReadRules(document.lists, document.directory);
    if (!with_allow) continue;
    for (const std::string& directory : document.lists.additional_directories) {
      gathered.directories.push_back(Absolute(directory, document.source == Source::kFlag ? base : gathered.project));
    }
  }
  gathered.mode = PayloadString(input, "permission_mode");
  if (!gathered.mode) gathered.mode = options.permission_mode;
  return gathered;
}

bool SettingsPermissionGate::AllowsRewrite(const AgentHookInput& input) const {
  const std::string line = input.command.value_or(std::string());
  const common::ShellLine parsed = common::ParseShellLine(line);
  if (parsed.opaque || parsed.commands.empty()) return false;
  const std::shared_ptr<const std::optional<Gathered>> rules = Gather(input);
  const std::optional<Gathered>& gathered = *rules;
  if (!gathered || gathered->sandboxed) return false;
  std::string mode = gathered->mode.value_or("default");
  if (!gathered->mode) {
    // The session starts in the mode the settings choose; where one of them
    // is a mode that asks or plans, which one applies cannot be told here.
    for (const std::string& default_mode : gathered->default_modes) {
      if (!RunsAllowedCommandsUnasked(default_mode)) return false;
    }
  }
  if (!RunsAllowedCommandsUnasked(mode)) return false;
  if (mode == "bypassPermissions" && gathered->bypass_disabled) mode = "default";

  const LineTexts texts = TextsOf(line, parsed);
  if (gathered->rules.DeniesOrAsksAbout(texts.all)) return false;
  if (FileRulesMayApply(input, parsed, *gathered)) return false;
  if (mode == "bypassPermissions") return true;
  return gathered->rules.AllowsEach(texts.commands);
}

bool SettingsPermissionGate::FileRulesMayApply(const AgentHookInput& input, const common::ShellLine& parsed,
                                               const Gathered& gathered) const {
  if (gathered.rules.file_deny_or_ask.empty()) return false;
  const std::string base = CallDirectory(input);
  // Any command may read what lies in its working directory, whether or not
  // it names it, and every path its arguments name; links count both ways.
  std::vector<std::string> touched{base};
  for (const common::ShellCommand& command : parsed.commands) {
    std::vector<std::string> paths = rewrite::PathArguments(command, base);
    touched.insert(touched.end(), paths.begin(), paths.end());
  }
  const std::size_t named = touched.size();
  for (std::size_t i = 0; i < named; ++i) {
    if (std::optional<std::string> real = system::RealPath(touched[i])) touched.push_back(std::move(*real));
  }
  for (const auto& [rule, settings_directory] : gathered.rules.file_deny_or_ask) {
    for (const std::string& path : touched) {
      if (rule.MayApplyWithin(path, settings_directory, gathered.project, places_.home)) return true;
    }
  }
  return false;
}

std::vector<std::string> SettingsPermissionGate::AddedDirectories(const AgentHookInput& input) const {
  const std::shared_ptr<const std::optional<Gathered>> gathered = Gather(input);
  return *gathered ? (*gathered)->directories : std::vector<std::string>();
}

bool SettingsPermissionGate::AllowsRedirect(const AgentHookInput& input) const {
  const std::string path = input.path.value_or(std::string());
  if (path.empty()) return false;
  const std::shared_ptr<const std::optional<Gathered>> rules = Gather(input);
  const std::optional<Gathered>& gathered = *rules;
  if (!gathered) return false;
  const std::string base = CallDirectory(input);
  const std::string full_path = Absolute(path, base);
  const std::optional<std::string> real_path = system::RealPath(full_path);
  if (!real_path) return false;
  // Outside the working directories the agent would ask before reading.
  std::vector<std::string> directories{base};
  directories.insert(directories.end(), gathered->directories.begin(), gathered->directories.end());
  const bool inside = std::any_of(directories.begin(), directories.end(), [&](const std::string& directory) {
    const std::optional<std::string> real_directory = system::RealPath(directory);
    return real_directory && system::IsInsideResolved(*real_path, *real_directory);
  });
  if (!inside) return false;
  for (const auto& [rule, directory] : gathered->rules.read_deny_or_ask) {
    for (const std::string& candidate : {full_path, *real_path}) {
      if (rule.Covers(candidate, directory, gathered->project, places_.home)) return false;
    }
  }
  return true;
}

}  // namespace drov::infrastructure::hooks
