/*
 * Diagnoses whether the agents on this machine can use what Drov installs for them: hooks, an MCP
 * server entry, a Pi package, plus a writable data directory and a private token file. Each Run
 * works alone: it finds the agent's files, reads them, and folds what it learns into one result
 * with a value, a status and optional advice. No state passes between checks. They share only the
 * helpers for joining paths, reading files and testing programs; WhyProgramCannotRun serves both
 * the hook check and the MCP check, so the two judge a registered command by the same rule.
 */
#include "infrastructure/doctor/agent_integration_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "common/guid.h"
#include "common/home_directory.h"
#include "common/json_node.h"
#include "common/json_parse.h"
#include "common/shell_quote.h"
#include "common/text.h"
#include "infrastructure/doctor/codex_toml_rules.h"
#include "infrastructure/hooks/claude_config_paths.h"
#include "infrastructure/hooks/codex_config_paths.h"
#include "infrastructure/hooks/codex_hook_approval.h"
#include "infrastructure/hooks/command_exists.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/hooks/drov_hook_entry.h"
#include "infrastructure/hooks/pi_adapter.h"
#include "infrastructure/hooks/toml_config_edits.h"
#include "infrastructure/storage/drov_data_directory_resolver.h"
#include "infrastructure/system/private_file.h"

namespace drov::infrastructure::doctor {

namespace {

namespace fs = std::filesystem;
using application::ports::DoctorCheckResult;
using application::ports::DoctorStatus;

// 16 << 20 is 16,777,216 bytes (16 MiB), the limit McpServerCheck passes when it reads Claude
// Code's state file and the project's .mcp.json.
constexpr std::size_t kMaxSettingsBytes = 16 << 20;

// The path library's "/" drops the directory when the name is absolute, so callers pass relative
// names such as "hooks.json".
std::string Join(const std::string& directory, const std::string& name) {
  return (fs::path(directory) / name).string();
}

// Throws filesystem_error when the current directory cannot be determined, for example because it
// was deleted. Both callers use it outside their try blocks, so the error leaves the check.
std::string CurrentDirectory() { return fs::current_path().string(); }

// A missing file counts as not containing the text: the existence test comes first, so nothing is
// read from a path that is not there.
bool FileContains(const application::ports::IFileSystem& file_system, const std::string& path,
                  std::string_view needle) {
  return file_system.FileExists(path) && common::Contains(file_system.ReadAllText(path), needle);
}

// The directory as a TOML basic string's content.
std::string TomlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // The backslash goes in front of the character it protects, so /srv/a"b becomes /srv/a\"b.
    // Escaping the backslash itself keeps an existing one from being read as the start of an
    // escape.
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// A path as one shell word, quoted only when it needs to be.
std::string ShellWord(const std::string& path) {
  // The empty path is tested on its own because find_first_not_of finds nothing in it and would
  // call it plain, leaving no word at all on the command line. /srv/t.json stays as it is; /srv/my
  // files/t.json is quoted for its space.
  bool plain = !path.empty() && path.find_first_not_of(
                                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "0123456789/._-+@%:,") == std::string::npos;
  return plain ? path : common::PosixSingleQuote(path);
}

// The parsed JSON object in `path`; none when the file is missing or is no
// strict JSON object (another check reports such a file).
std::optional<common::JsonNode> ReadJsonObject(const application::ports::IFileSystem& file_system,
                                               const std::string& path) {
  // Only absence and bad JSON become "none". An exception from the read passes through, which lets
  // HookInstallCheck::Run list the agent under "settings unreadable" rather than "without Drov"
  // when it is a system_error.
  if (!file_system.FileExists(path)) return std::nullopt;
  common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(file_system.ReadAllText(path));
  if (!parsed.IsOk() || !parsed.Value().is_object()) return std::nullopt;
  return std::move(parsed).Value();
}

// Whether Pi's settings file at `path` lists `package` among its packages.
bool PiSettingsList(const application::ports::IFileSystem& file_system, const std::string& path,
                    const std::string& package) {
  // A file that is missing, no JSON object or without "packages" all end as a null pointer here,
  // so one test covers the three cases.
  const std::optional<common::JsonNode> root = ReadJsonObject(file_system, path);
  const common::JsonNode* packages = root ? root->Find("packages") : nullptr;
  if (packages == nullptr) return false;
  for (const common::JsonNode& element : packages->elements()) {
    // The comparison is exact text, so another spelling of the same folder, such as one with a
    // trailing slash, does not count as listed.
    if (element.is_string() && element.text() == package) return true;
  }
  return false;
}

// The programs Drov's own entries in a hooks file run, for every event.
std::vector<std::string> DrovHookPrograms(const common::JsonNode& root) {
  std::vector<std::string> programs;
  const common::JsonNode* hooks = root.Find("hooks");
  // A root without a "hooks" object yields an empty list, which callers read as "no Drov hook
  // here".
  if (hooks == nullptr || !hooks->is_object()) return programs;
  for (const common::JsonMember& event : hooks->members()) {
    for (const common::JsonNode& element : event.value.elements()) {
      // Entries that are not Drov's give no program and are passed over, so a user's own hooks are
      // never tested. A program used for several events appears once for each of them.
      if (std::optional<std::string> program = hooks::DrovHookProgram(element)) programs.push_back(*program);
    }
  }
  return programs;
}

}  // namespace

std::optional<std::string> WhyProgramCannotRun(const std::string& program) {
  // As in a shell, a name with a slash is a path and is not looked up on PATH; only a bare name
  // such as drov goes through the PATH search.
  if (program.find('/') == std::string::npos) {
    if (hooks::CommandExists(program)) return std::nullopt;
    return "`" + program + "` is not on PATH";
  }
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return program + " does not exist";
  // The regular-file test is needed beside access(), because directories normally carry execute
  // permission too and would pass as programs. stat() follows symbolic links, so a link to an
  // executable is accepted.
  if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0) return program + " is not an executable file";
  return std::nullopt;
}

// --- Harnesses ---

namespace {

// "with Drov: claude, codex; not found: pi": the groups that have members.
std::string DescribeGroups(const std::vector<std::pair<const char*, std::vector<std::string>>>& groups) {
  std::vector<std::string> parts;
  for (const auto& [title, keys] : groups) {
    // Empty groups are left out with their titles, and the rest keep the order the caller gave.
    if (!keys.empty()) parts.push_back(std::string(title) + ": " + common::Join(keys, ", "));
  }
  return common::Join(parts, "; ");
}

}  // namespace

// Sorts every registered agent into a group, then tests the programs of the Drov hooks it finds.
// Missing installs and broken hooks end up in one advice text, but only a broken hook turns the
// warning into a failure.
DoctorCheckResult HookInstallCheck::Run() const {
  const auto& adapters = registry_.All();
  if (adapters.empty()) return {"Harnesses", "none registered", DoctorStatus::kFail, std::nullopt};

  const std::string current = CurrentDirectory();
  // Outside any project the current directory stands in for the root, so project-level files are
  // still looked for there.
  const std::string project = root_detector_.Detect(current).value_or(current);
  // Which agents are on this machine and which have Drov: an agent listed
  // among registered ones would read as one that has it.
  std::vector<std::string> with_drov, without_drov, by_hand, unreadable, not_found, all;
  std::vector<std::string> hints;
  std::vector<std::string> broken;
  for (const auto* adapter : adapters) {
    const std::string key(adapter->Key());
    all.push_back(key);
    try {
      // The order of these tests matters. Installed is asked first, so an agent whose files hold
      // Drov's hooks counts as having Drov even when the agent itself is not found; only agents
      // that are available reach the question of whether init can install into them.
      if (IsAdapterInstalled(adapter->Key(), project)) {
        with_drov.push_back(key);
      } else if (!adapter->IsAvailable()) {
        not_found.push_back(key);
      } else if (InitInstallsInto(*adapter, project)) {
        without_drov.push_back(key);
        hints.push_back(InstallHint(*adapter));
      } else {
        // The Copilot agents: their hooks are the user's to set up.
        by_hand.push_back(key);
      }
      // Runs whatever group the agent landed in, since a leftover hook file can name a program
      // that has since gone. For agents without listed hook files the loop has nothing to do.
      for (const std::string& file : HookFiles(adapter->Key(), project)) {
        const std::optional<common::JsonNode> root = ReadJsonObject(file_system_, file);
        if (!root) continue;
        for (const std::string& program : DrovHookPrograms(*root)) {
          if (std::optional<std::string> why = WhyProgramCannotRun(program)) {
            broken.push_back("The hook in " + file + " cannot run: " + *why + ". Run: " + InstallHint(*adapter));
          }
        }
      }
    } catch (const std::system_error&) {
      // Unreadable files say nothing either way: no advice for that agent.
      unreadable.push_back(key);
    }
  }
  // "Not found" is deliberately absent from this condition: when it is the only group with
  // members, the text names all registered agents instead, as in "no agent found (claude, codex,
  // pi)".
  std::string value = with_drov.empty() && without_drov.empty() && by_hand.empty() && unreadable.empty()
                          ? "no agent found (" + common::Join(all, ", ") + ")"
                          : DescribeGroups({{"with Drov", with_drov},
                                            {"without Drov", without_drov},
                                            {"hooks set by hand", by_hand},
                                            {"settings unreadable", unreadable},
                                            {"not found", not_found}});
  // All install hints join into a single entry, added after the broken hooks. The status below is
  // worked out from the number of entries, so this must stay one entry.
  if (!hints.empty()) broken.push_back("Run: " + common::Join(hints, "; "));
  if (broken.empty()) return {"Harnesses", value, DoctorStatus::kOk, std::nullopt};
  // A hook that cannot run fails every tool call's hook in the agent.
  const bool failing = broken.size() > (hints.empty() ? 0u : 1u);
  return {"Harnesses", value, failing ? DoctorStatus::kFail : DoctorStatus::kWarn, common::Join(broken, "\n")};
}

// Agents other than these two give an empty list, so their hooks are not tested for a runnable
// program. Each list holds the user-wide file first, then the project's.
std::vector<std::string> HookInstallCheck::HookFiles(std::string_view key, const std::string& project) {
  if (key == "claude") {
    return {Join(hooks::ClaudeConfigPaths::ResolveUserDirectory(), "settings.json"),
            Join(Join(project, ".claude"), "settings.local.json")};
  }
  if (key == "codex") {
    return {Join(hooks::CodexConfigPaths::ResolveHome(), "hooks.json"), Join(Join(project, ".codex"), "hooks.json")};
  }
  return {};
}

// One place is enough, user-wide or project. A key without a branch here is reported as not
// installed, so an agent newly added to the registry needs its own branch before it can show as
// "with Drov".
bool HookInstallCheck::IsAdapterInstalled(std::string_view key, const std::string& project) const {
  if (key == "claude") {
    for (const std::string& file : HookFiles(key, project)) {
      const std::optional<common::JsonNode> root = ReadJsonObject(file_system_, file);
      if (root && !DrovHookPrograms(*root).empty()) return true;
    }
    return false;
  }
  if (key == "codex") {
    return IsCodexInstalledAt(file_system_, hooks::CodexConfigPaths::ResolveHome()) ||
           IsCodexInstalledAt(file_system_, Join(project, ".codex"));
  }
  if (key == "pi") {
    // Pi has no hook file to look at: the package folder under the data directory, listed in
    // either settings file, is the sign of an install.
    const std::string folder = hooks::PiAdapter::PackageFolder(data_directory_);
    for (const bool global : {true, false}) {
      if (PiSettingsList(file_system_, hooks::PiAdapter::ResolveSettingsPath(global, project), folder)) return true;
    }
  }
  return false;
}

bool HookInstallCheck::InitInstallsInto(const application::ports::IAgentHarnessAdapter& adapter,
                                        const std::string& project) {
  // Asks for both plans, since an agent may support only one of them; the project is passed only
  // for the local one. An empty plan, or one made up of NotSupported operations, counts as
  // installing nothing.
  for (const bool global : {true, false}) {
    for (const auto& operation : adapter.GetInstallPlan(global, global ? std::nullopt : std::optional(project)).operations) {
      if (operation.As<domain::hooks::InstallOperation::NotSupported>() == nullptr) return true;
    }
  }
  return false;
}

bool HookInstallCheck::IsCodexInstalledAt(const application::ports::IFileSystem& file_system,
                                          const std::string& directory) {
  // Both files of the same directory must agree. A hook in the user's home and an enabling
  // config.toml in the project do not add up to an install.
  if (!FileContains(file_system, Join(directory, "hooks.json"), "drov hook")) return false;
  const std::string config = Join(directory, "config.toml");
  return file_system.FileExists(config) &&
         CodexHooksFeatureEnabled(file_system.ReadAllText(config));
}

std::string HookInstallCheck::InstallHint(const application::ports::IAgentHarnessAdapter& adapter) {
  domain::hooks::InstallPlan plan = adapter.GetInstallPlan(true, std::nullopt);
  bool supported = false;
  // One supported operation in the global plan is enough to suggest --global; the flag is dropped
  // only when the plan has none.
  for (const auto& operation : plan.operations) {
    if (operation.As<domain::hooks::InstallOperation::NotSupported>() == nullptr) supported = true;
  }
  return std::string(supported ? "`drov init --global --agent " : "`drov init --agent ") +
         std::string(adapter.Key()) + "`";
}

// --- MCP server ---

McpServerCheck::McpServerCheck(const application::ports::IProjectRootDetector& root_detector,
                               const application::ports::IAgentHarnessAdapter* claude)
    : root_detector_(root_detector), claude_(claude) {}

// The first file with a "drov" entry decides the result, even if that entry cannot start. Trouble
// with a file is only remembered, so a later file can still supply the entry.
DoctorCheckResult McpServerCheck::Run() const {
  const char* label = "MCP server";
  // Where init puts the entry and Claude Code reads it: the user's state file,
  // then the project's .mcp.json.
  const std::string state_file = hooks::ClaudeConfigPaths::ResolveStateFile();
  const std::string current = CurrentDirectory();
  const std::string project_file = Join(root_detector_.Detect(current).value_or(current), ".mcp.json");
  const std::string name = fs::path(state_file).filename().string();
  // Holds trouble with the user's state file only, and is reported only if neither file has an
  // entry. A bad project file is skipped silently.
  std::optional<std::string> problem;
  for (const std::string& path : {state_file, project_file}) {
    std::optional<std::string> text;
    try {
      text = system::ReadBoundedFile(path, kMaxSettingsBytes);
    } catch (const std::exception& error) {
      if (path == state_file) problem = "cannot read " + name + ": " + error.what();
      continue;
    }
    if (!text) continue;
    common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(*text);
    if (!parsed.IsOk() || !parsed.Value().is_object()) {
      if (path == state_file) problem = name + " is not a valid JSON object";
      continue;
    }
    const common::JsonNode* servers = parsed.Value().Find("mcpServers");
    const common::JsonNode* entry = servers != nullptr && servers->is_object() ? servers->Find("drov") : nullptr;
    if (entry == nullptr) continue;
    // An entry without a text "command" leaves nothing to test, so it is reported as registered.
    const common::JsonNode* command = entry->is_object() ? entry->Find("command") : nullptr;
    if (command != nullptr && command->is_string()) {
      if (std::optional<std::string> why = WhyProgramCannotRun(command->text())) {
        return {label, "registered in " + path + ", cannot start", DoctorStatus::kFail,
                "Claude Code cannot start it: " + *why + ". Run: `drov init --global` to reinstall"};
      }
    }
    return {label, "registered in " + path, DoctorStatus::kOk, std::nullopt};
  }
  // Comes before the test for Claude Code, so a damaged state file is reported even when the agent
  // is not found.
  if (problem) return {label, *problem, DoctorStatus::kWarn, "Run: `drov init --global` to reinstall"};
  // A null adapter is treated like an agent that is not on this machine: no entry is expected, so
  // its absence is no warning.
  if (claude_ == nullptr || !claude_->IsAvailable()) return {label, "not configured", DoctorStatus::kOk, std::nullopt};
  return {label, "not registered in " + state_file, DoctorStatus::kWarn,
          "Run: `drov init --global` to install MCP server entry"};
}

// --- OAuth token permissions ---

DoctorCheckResult McpOAuthTokenFilePermissionsCheck::Run() const {
  const char* label = "OAuth token permissions";
  struct stat info {};
  if (::stat(token_file_.c_str(), &info) != 0) {
    // errno is read straight after stat(), before another call can change it. No file, or a path
    // component that is no directory, means there is no token to protect; other failures are
    // thrown, because the permissions are then unknown.
    if (errno == ENOENT || errno == ENOTDIR)
      return {label, "not present", DoctorStatus::kOk, std::nullopt};
    throw std::system_error(errno, std::generic_category(), "Cannot inspect " + token_file_);
  }
  char mode[8];
  // The mask leaves twelve bits, at most four octal digits, so text and terminator fit in the
  // eight bytes.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  // 077 covers all group and other bits. 0600 leaves 0 and passes; 0644 leaves 044 and warns with
  // the value "0644".
  if ((info.st_mode & 077) == 0) return {label, mode, DoctorStatus::kOk, std::nullopt};
  return {label, mode, DoctorStatus::kWarn, "Run: `chmod 600 " + ShellWord(token_file_) + "`"};
}

// --- Codex storage ---

CodexStorageCheck::CodexStorageCheck(std::string data_directory,
                                     const application::ports::IFileSystem& file_system,
                                     WritabilityProbe probe)
    : data_directory_(std::move(data_directory)),
      file_system_(file_system),
      probe_(std::move(probe)),
      config_path_(Join(hooks::CodexConfigPaths::ResolveHome(), "config.toml")) {}

DoctorCheckResult CodexStorageCheck::Run() const {
  std::vector<std::string> problems;
  // A data directory not made yet is made on first use where it could be:
  // a fresh install has none, and the doctor creates nothing.
  std::error_code error;
  // If the existence test itself fails, the directory is not taken for a fresh install and the
  // probe decides.
  const bool made_on_first_use = !fs::exists(data_directory_, error) && !error &&
                                 storage::DrovDataDirectoryResolver::CouldWrite(data_directory_);
  if (!made_on_first_use && !probe_(data_directory_)) problems.push_back("Data directory is not writable on host");
  // Without a config.toml there is no sandbox setting to complete, so no snippet is offered.
  if (file_system_.FileExists(config_path_) &&
      !ConfigContainsWritableRoot(file_system_.ReadAllText(config_path_), data_directory_)) {
    problems.push_back("Add to " + config_path_ + ":\n" + BuildTomlSnippet(data_directory_));
  }
  if (problems.empty()) return {"Codex storage", data_directory_, DoctorStatus::kOk, std::nullopt};
  return {"Codex storage", data_directory_, DoctorStatus::kWarn, common::Join(problems, "\n\n")};
}

bool CodexStorageCheck::ProbeWritable(const std::string& directory) {
  std::error_code error;
  if (!fs::is_directory(directory, error)) return false;
  // The random part of the name keeps the probe from overwriting a file already there and keeps
  // simultaneous runs apart.
  fs::path probe = fs::path(directory) / (".drov-probe-" + common::Guid::NewGuid().ToStringN());
  {
    // The inner block closes the file before it is removed below.
    std::ofstream file(probe, std::ios::binary);
    if (!file) return false;
  }
  return fs::remove(probe, error) && !error;
}

bool CodexStorageCheck::ConfigContainsWritableRoot(std::string_view config,
                                                   const std::string& data_directory) {
  // The quotes are part of the searched text, so they mark where the path ends: "/srv/drov-old"
  // does not pass for "/srv/drov". Only the double-quoted form is escaped, because TOML's
  // single-quoted strings take backslashes literally.
  const std::string double_quoted = "\"" + TomlEscaped(data_directory) + "\"";
  const std::string single_quoted = "'" + data_directory + "'";
  return AnyLineInSection(config, "[sandbox_workspace_write]", [&](std::string_view line) {
    return common::Contains(line, double_quoted) || common::Contains(line, single_quoted);
  });
}

std::string CodexStorageCheck::BuildTomlSnippet(const std::string& data_directory) {
  // sandbox_mode stands above the table header because TOML assigns every key after a header to
  // that table. The directory gets a line of its own, escaped as in ConfigContainsWritableRoot, so
  // a pasted snippet is recognised on the next run.
  return "sandbox_mode = \"workspace-write\"\r\n"
         "\r\n"
         "[sandbox_workspace_write]\r\n"
         "writable_roots = [\r\n"
         "  \"" +
         TomlEscaped(data_directory) +
         "\"\r\n"
         "]";
}

// --- Codex install ---

DoctorCheckResult CodexInstallCheck::Run() const {
  const std::string home = hooks::CodexConfigPaths::ResolveHome();
  const std::string hooks_path = Join(home, "hooks.json");
  const std::string config_path = Join(home, "config.toml");
  const bool has_hooks = file_system_.FileExists(hooks_path);
  const bool has_config = file_system_.FileExists(config_path);
  if (!has_hooks && !has_config)
    return {"Codex install", "not configured", DoctorStatus::kOk, std::nullopt};

  std::vector<std::string> problems;
  const std::string fix = "run `drov init --global --agent codex`";
  const std::string config = has_config ? file_system_.ReadAllText(config_path) : std::string();
  const std::vector<std::string> config_lines = hooks::SplitLinesAtAnyBreak(config);
  // The user's "hooks = false" is a choice init keeps: no hook to look for.
  const bool hooks_off = hooks::CodexHooksSwitchedOff(config_lines);
  // Three states: approved, not approved, and empty when there is no answer, because hooks are
  // off, hooks.json is missing or no strict JSON, or no Drov hook was found in it.
  std::optional<bool> approved;
  if (!hooks_off && has_hooks) {
    // This local shares its name with the hooks namespace. The qualified calls below still work,
    // since a name before "::" is looked up without regard to variables.
    std::string hooks = file_system_.ReadAllText(hooks_path);
    if (!common::Contains(hooks, "drov hook")) {
      problems.push_back("hooks.json has no Drov PreToolUse hook; " + fix);
    } else if (!common::Contains(hooks, "exec_command")) {
      problems.push_back("hook matcher is narrow; " + fix);
    }
    common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(hooks);
    if (parsed.IsOk()) {
      if (std::optional<hooks::CodexHookPosition> position = hooks::FindDrovCodexHook(parsed.Value())) {
        // The approval is stored in config.toml, not beside the hook, under a key built from the
        // path of hooks.json and the hook's position in it.
        approved = hooks::HasCodexHookState(config_lines, hooks::CodexHookApprovalKey(hooks_path, *position));
      }
    }
  } else if (!hooks_off) {
    problems.push_back("hooks.json not found; " + fix);
  }
  // An empty optional does not equal false, so this reports only an approval known to be missing.
  if (approved == false) {
    problems.push_back(
        "the Drov hook is not approved, so Codex skips it and commands run uncompressed: start `codex`, type "
        "`/hooks` and trust it");
  }
  if (has_config) {
    if (!hooks_off && !CodexHooksFeatureEnabled(config))
      problems.push_back("`[features] hooks = true` not set; " + fix);
    if (!HasMcpServer(config)) problems.push_back("MCP server not registered; " + fix);
  } else {
    problems.push_back("config.toml not found; " + fix);
  }
  // "approved ?" asks whether there is an answer, not whether it is yes. That suffices because
  // this text is used only when there are no problems, and a "no" has already added one.
  const std::string value = hooks_off ? "MCP registered, hooks switched off (hooks = false)"
                            : approved ? "hooks and MCP registered, hook approved"
                                       : "hooks and MCP registered";
  if (problems.empty()) return {"Codex install", value, DoctorStatus::kOk, std::nullopt};
  // The short value is kept for the case where approval is the only thing left to do; with any
  // second problem it reads "incomplete".
  return {"Codex install", approved == false && problems.size() == 1 ? "hook not approved" : "incomplete",
          DoctorStatus::kWarn, common::Join(problems, "; ")};
}

bool CodexInstallCheck::HasMcpServer(std::string_view config) {
  bool command = false;
  bool args = false;
  // The answer is carried by the two flags, so the call's own result is dropped. The lambda
  // returns false for each line because neither key settles the matter alone, and the two may come
  // in either order.
  AnyLineInSection(config, "[mcp_servers.drov]", [&](std::string_view line) {
    std::string_view code = CodePart(line);
    if (code.starts_with("command") && common::Contains(code, "=")) command = true;
    if (code.starts_with("args") && common::Contains(code, "\"serve\"")) args = true;
    return false;
  });
  return command && args;
}

// --- Pi package ---

DoctorCheckResult PiPackageCheck::Run() const {
  const std::string settings = Join(Join(Join(common::HomeDirectory(), ".pi"), "agent"), "settings.json");
  if (!file_system_.FileExists(settings)) return {"Pi package", "not configured", DoctorStatus::kOk, std::nullopt};
  const std::string fix = "run `drov init --agent pi`";
  common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(file_system_.ReadAllText(settings));
  if (!parsed.IsOk()) {
    return {"Pi package", "settings unreadable", DoctorStatus::kWarn, settings + ": " + parsed.Error()};
  }
  const common::JsonNode* packages = parsed.Value().is_object() ? parsed.Value().Find("packages") : nullptr;
  const std::string folder = hooks::PiAdapter::PackageFolder(data_directory_);
  bool ours = false;
  bool legacy = false;
  // Stands in for an absent list, so the loop needs no null test of its own.
  const std::vector<common::JsonNode> none;
  for (const common::JsonNode& element : packages != nullptr ? packages->elements() : none) {
    if (!element.is_string()) continue;
    // Both flags are gathered over the whole list without stopping early: a legacy entry after
    // Drov's own folder must still be seen.
    ours = ours || element.text() == folder;
    legacy = legacy || element.text() == hooks::PiAdapter::kLegacyPackageSource;
  }
  // Tested before Drov's own entry, so a correct folder in the same list does not hide the name
  // that stops Pi from starting.
  if (legacy) {
    return {"Pi package", std::string(hooks::PiAdapter::kLegacyPackageSource), DoctorStatus::kWarn,
            "this package was never published and stops Pi from starting; " + fix};
  }
  if (!ours) return {"Pi package", "not configured", DoctorStatus::kOk, std::nullopt};
  // Being listed is not enough: the settings only point at the folder, which can have been emptied
  // or moved since.
  if (!file_system_.FileExists(Join(folder, "package.json")) || !file_system_.FileExists(Join(folder, "index.js"))) {
    return {"Pi package", folder, DoctorStatus::kWarn, "the package's files are missing; " + fix};
  }
  return {"Pi package", folder, DoctorStatus::kOk, std::nullopt};
}

}  // namespace drov::infrastructure::doctor
