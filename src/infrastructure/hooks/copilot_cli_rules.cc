#include "infrastructure/hooks/copilot_cli_rules.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json_node.h"
#include "common/text.h"
#include "infrastructure/hooks/claude_agent_process.h"
#include "common/shell_line.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The command inside a shell rule ("shell(git push)" gives "git push",
// "shell" gives ""); none for a rule of another tool.
std::optional<std::string> ShellRuleCommand(std::string_view rule) {
  rule = common::Trim(rule);
  if (rule == "shell") return std::string();
  if (!rule.starts_with("shell(") || !rule.ends_with(")")) return std::nullopt;
  std::string_view inner = common::Trim(rule.substr(6, rule.size() - 7));
  if (inner.ends_with(":*")) inner.remove_suffix(2);
  return std::string(common::Trim(inner));
}

// A rule for `rule_command` applies to the words: they begin with its words
// (the program also by its bare name); "" applies to every command.
bool Applies(const std::string& rule_command, const std::vector<std::string>& words) {
  if (rule_command.empty()) return true;
  const common::ShellLine rule = common::ParseShellLine(rule_command);
  if (rule.opaque || rule.commands.size() != 1) return true;  // a rule this cannot read may apply anywhere
  const std::vector<std::string> rule_words = rule.commands.front().WordTexts();
  if (rule_words.size() > words.size()) return false;
  for (size_t i = 0; i < rule_words.size(); ++i) {
    const std::string word = i == 0 ? fs::path(words[i]).filename().string() : words[i];
    if (rule_words[i] != words[i] && rule_words[i] != word) return false;
  }
  return true;
}

// Every value of `--name VALUE` or `--name=VALUE` among the arguments, in order.
std::vector<std::string> OptionValues(const std::vector<std::string>& arguments, std::string_view name) {
  std::vector<std::string> values;
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--") break;
    if (argument == name && i + 1 < arguments.size()) {
      values.push_back(arguments[++i]);
    } else if (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=') {
      values.emplace_back(argument.substr(name.size() + 1));
    }
  }
  return values;
}

// Whether `path` is `directory` or lies under it, both made absolute and
// free of dot segments and links where they exist.
bool IsWithin(const fs::path& path, const fs::path& directory) {
  std::error_code error;
  const fs::path inner = fs::weakly_canonical(path, error);
  if (error) return false;
  const fs::path outer = fs::weakly_canonical(directory, error);
  if (error || outer.empty()) return false;
  const auto end = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first;
  return end == outer.end();
}

enum class FileRead { kMissing, kRead, kUnreadable };

// A JSON file as a document; missing and unreadable told apart.
FileRead ReadJsonFile(const std::string& path, common::JsonNode& document) {
  std::error_code error;
  if (path.empty() || !fs::exists(path, error))
    return error ? FileRead::kUnreadable : FileRead::kMissing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileRead::kUnreadable;
  std::ostringstream text;
  text << in.rdbuf();
  common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(text.str());
  if (!parsed.IsOk()) return FileRead::kUnreadable;
  document = std::move(parsed).Value();
  return FileRead::kRead;
}

// Adds the shell rules of a list of rule texts ("shell(rm)"); false when it
// is not a list of strings.
bool AddRuleList(const common::JsonNode* list, std::vector<std::string>& rules) {
  if (list == nullptr || list->is_null()) return true;
  if (!list->is_array()) return false;
  for (const common::JsonNode& rule : list->elements()) {
    if (!rule.is_string()) return false;
    if (std::optional<std::string> command = ShellRuleCommand(rule.text()))
      rules.push_back(std::move(*command));
  }
  return true;
}

// Adds the commands approved in the "tool_approvals" lists under `node`.
// The CLI keys them by location ("locations", a repository root or a
// working directory): those of locations the session's working directory
// does not lie in are left out; a list found anywhere else counts. False at
// an approval of commands that does not name them.
bool AddApprovedCommands(const common::JsonNode& node, const std::string& working_directory,
                         std::vector<std::string>& allow) {
  if (node.is_array()) {
    for (const common::JsonNode& element : node.elements()) {
      if (!AddApprovedCommands(element, working_directory, allow)) return false;
    }
    return true;
  }
  if (!node.is_object()) return true;
  for (const common::JsonMember& member : node.members()) {
    if (member.name == "locations" && member.value.is_object()) {
      for (const common::JsonMember& location : member.value.members()) {
        if (!IsWithin(working_directory, location.name)) continue;
        if (!AddApprovedCommands(location.value, working_directory, allow)) return false;
      }
      continue;
    }
    if (member.name != "tool_approvals") {
      if (!AddApprovedCommands(member.value, working_directory, allow)) return false;
      continue;
    }
    if (!member.value.is_array()) return false;
    for (const common::JsonNode& approval : member.value.elements()) {
      const common::JsonNode* kind = approval.is_object() ? approval.Find("kind") : nullptr;
      if (kind == nullptr || !kind->is_string()) return false;
      if (kind->text() != "commands") continue;
      const common::JsonNode* commands = approval.Find("commandIdentifiers");
      if (commands == nullptr || !commands->is_array()) return false;
      for (const common::JsonNode& command : commands->elements()) {
        if (!command.is_string()) return false;
        allow.emplace_back(common::Trim(command.text()));
      }
    }
  }
  return true;
}

bool IsCopilot(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size() && i < 2; ++i) {
    if (fs::path(arguments[i]).filename() == "copilot") return true;
    if (common::Contains(arguments[i], "@github/copilot")) return true;
  }
  return false;
}

}  // namespace

CopilotCliRules CopilotCliRules::FromArguments(const std::vector<std::string>& arguments) {
  CopilotCliRules rules;
  rules.added_directories_ = OptionValues(arguments, "--add-dir");
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--") break;
    if (argument == "--allow-all-tools" || argument == "--allow-all" || argument == "--yolo") {
      rules.allow_all_ = true;
      rules.allow_all_paths_ = rules.allow_all_paths_ || argument != "--allow-all-tools";
      continue;
    }
    if (argument == "--allow-all-paths") {
      rules.allow_all_paths_ = true;
      continue;
    }
    for (const auto& [option, list] : {std::pair{std::string_view("--deny-tool"), &rules.deny_},
                                       std::pair{std::string_view("--allow-tool"), &rules.allow_}}) {
      std::optional<std::string_view> value;
      if (argument == option && i + 1 < arguments.size()) {
        value = arguments[++i];
      } else if (argument.starts_with(option) && argument.size() > option.size() && argument[option.size()] == '=') {
        value = argument.substr(option.size() + 1);
      }
      if (!value) continue;
      // One option may list several rules, separated by commas.
      for (std::string_view rule : SplitAt(*value, ',')) {
        if (std::optional<std::string> command = ShellRuleCommand(rule)) list->push_back(std::move(*command));
      }
    }
  }
  return rules;
}

CopilotCliRuleFiles CopilotCliRuleFiles::Locate(const std::vector<std::string>& arguments,
                                                const std::string& copilot_home,
                                                const std::string& home,
                                                std::string managed_settings) {
  fs::path folder;
  if (const std::vector<std::string> config_dirs = OptionValues(arguments, "--config-dir"); !config_dirs.empty()) {
    folder = config_dirs.back();
  } else if (!copilot_home.empty()) {
    folder = copilot_home;
  } else {
    folder = fs::path(home) / ".copilot";
  }
  return {std::move(managed_settings), (folder / "permissions-config.json").string()};
}

bool CopilotCliRules::AddFileRules(const CopilotCliRuleFiles& files, const std::string& working_directory) {
  common::JsonNode settings;
  switch (ReadJsonFile(files.managed_settings, settings)) {
    case FileRead::kUnreadable:
      return false;
    case FileRead::kRead: {
      if (!settings.is_object()) return false;
      const common::JsonNode* permissions = settings.Find("permissions");
      if (permissions != nullptr && !permissions->is_null()) {
        if (!permissions->is_object()) return false;
        if (!AddRuleList(permissions->Find("deny"), deny_) ||
            !AddRuleList(permissions->Find("ask"), deny_) ||
            !AddRuleList(permissions->Find("allow"), allow_)) {
          return false;
        }
      }
      break;
    }
    case FileRead::kMissing:
      break;
  }
  common::JsonNode approvals;
  switch (ReadJsonFile(files.approvals, approvals)) {
    case FileRead::kUnreadable:
      return false;
    case FileRead::kRead:
      return AddApprovedCommands(approvals, working_directory, allow_);
    case FileRead::kMissing:
      return true;
  }
  return false;
}

std::optional<std::vector<std::string>> CopilotCliRules::FindAgentArguments() {
  int pid = static_cast<int>(::getppid());
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    std::optional<ProcessRecord> record = ReadProcProcess(pid);
    if (!record) return std::nullopt;
    if (IsCopilot(record->argv)) return std::move(record->argv);
    pid = record->parent;
  }
  return std::nullopt;
}

bool CopilotCliRules::SuggestionKeepsDecision(std::string_view command_line) const {
  const common::ShellLine line = common::ParseShellLine(command_line);
  if (line.opaque) return false;
  for (const common::ShellCommand& command : line.commands) {
    const std::vector<std::string> words = command.WordTexts();
    for (const std::string& rule : deny_) {
      if (Applies(rule, words)) return false;
    }
    if (allow_all_) continue;
    for (const std::string& rule : allow_) {
      if (Applies(rule, words)) return false;
    }
  }
  return true;
}

bool CopilotCliRules::AllowsPath(const std::string& path, const std::string& working_directory) const {
  if (allow_all_paths_ || IsWithin(path, working_directory)) return true;
  return std::any_of(added_directories_.begin(), added_directories_.end(), [&](const std::string& directory) {
    return IsWithin(path, fs::path(working_directory) / directory);
  });
}

std::vector<std::string> CopilotCliRules::AddedDirectories(const std::string& working_directory) const {
  std::vector<std::string> directories;
  for (const std::string& directory : added_directories_) {
    directories.push_back((fs::path(working_directory) / directory).lexically_normal().string());
  }
  return directories;
}

}  // namespace drov::infrastructure::hooks
