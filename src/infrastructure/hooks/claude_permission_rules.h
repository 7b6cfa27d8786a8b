#ifndef DROV_INFRASTRUCTURE_HOOKS_CLAUDE_PERMISSION_RULES_H_
#define DROV_INFRASTRUCTURE_HOOKS_CLAUDE_PERMISSION_RULES_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drov::infrastructure::hooks {

/// One of Claude Code's permission rules for its shell tool: `Bash` (every
/// command), `Bash(exact command)`, `Bash(prefix:*)` and `Bash(pattern)`
/// with `*` standing for any text (`Bash(git log *)`).
///
/// Drov reads these rules only to stay on the safe side of them, so a rule
/// is matched two ways: granting is strict (an allow rule must plainly
/// cover the command: `Bash(npm test:*)` grants `npm test` and
/// `npm test -- -x`, not `npm testing`), covering is broad (a deny or ask
/// rule counts wherever it might apply: `Bash(rm -rf:*)` and
/// `Bash(rm -rf)` both cover `rm -rf x`, blank runs compared as one blank).
class BashPermissionRule {
 public:
  /// The rule, or none when it names another tool.
  static std::optional<BashPermissionRule> Parse(std::string_view rule);

  /// Whether an allow rule of this form grants `command` (trimmed).
  bool Grants(std::string_view command) const;
  /// Whether a deny or ask rule of this form may apply to `command`.
  bool Covers(std::string_view command) const;

 private:
  enum class Kind { kAny, kExact, kPrefix, kPattern };
  BashPermissionRule(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

/// One of Claude Code's permission rules for its file tools: `Read` (every
/// file) or `Read(pattern)` with a gitignore-style path pattern ("//" an
/// absolute path, "~/" the home directory, "/" the settings file's
/// directory, otherwise the project; a pattern without "/" names a file at
/// any depth), and the same forms of `Edit` and the other editing tools.
/// Claude Code applies them to shell commands that read or write the files
/// too. Drov never grants a file access, so only covering is needed, and it
/// is broad: "*" and "**" both match across directories, a pattern naming a
/// directory covers everything in it, and a pattern is tried against every
/// directory it might be anchored to.
class ReadPermissionRule {
 public:
  /// The `Read` rule, or none when it names another tool.
  static std::optional<ReadPermissionRule> Parse(std::string_view rule);
  /// A rule of any file tool (`Read`, `Edit`, `Write`, `MultiEdit`,
  /// `NotebookEdit`), or none for other tools.
  static std::optional<ReadPermissionRule> ParseFileTool(std::string_view rule);

  /// Whether a deny or ask rule of this form may apply to the file at
  /// `full_path`. `settings_directory` holds the settings file the rule came
  /// from; `project` and `home` are the call's.
  bool Covers(std::string_view full_path, std::string_view settings_directory, std::string_view project,
              std::string_view home) const;
  /// Whether it may apply to `directory` or anything beneath it: a command
  /// given a directory (or run in one) may read every file in it.
  bool MayApplyWithin(std::string_view directory, std::string_view settings_directory, std::string_view project,
                      std::string_view home) const;

 private:
  explicit ReadPermissionRule(std::optional<std::string> pattern) : pattern_(std::move(pattern)) {}
  static ReadPermissionRule FromPattern(std::string_view pattern);

  /// The absolute glob patterns the rule's pattern may stand for.
  std::vector<std::string> Globs(std::string_view settings_directory, std::string_view project,
                                 std::string_view home) const;

  /// Absent for the bare `Read`.
  std::optional<std::string> pattern_;
};

/// The "permissions" → "allow", "deny", "ask" and "additionalDirectories"
/// entries of one settings document that are strings, read as its parsed
/// tree would give them: of a key repeated in an object the last counts, a
/// "permissions" that is not an object and a list that is not an array give
/// nothing.
struct PermissionLists {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::vector<std::string> ask;
  std::vector<std::string> additional_directories;
  /// "permissions" → "defaultMode", the mode a session starts in.
  std::optional<std::string> default_mode;
  /// The top-level "allowManagedPermissionRulesOnly" is true: in managed
  /// settings, only managed rules may allow anything.
  bool managed_rules_only = false;
  /// "sandbox" → "enabled" is true: the agent runs shell commands in its
  /// sandbox, whose checks a rewritten line would meet differently.
  bool sandbox_enabled = false;
  /// "permissions" → "disableBypassPermissionsMode" is "disable": the agent
  /// refuses bypass mode, whatever its command line asks.
  bool bypass_disabled = false;

  /// Reads the lists straight from JSON text, without building the
  /// document; nullopt when the text is not valid JSON.
  static std::optional<PermissionLists> Read(std::string_view json);
};

/// The shell-tool rules of the settings files Claude Code reads for a
/// project, gathered from each file's "permissions" → "allow", "deny" and
/// "ask" lists (other tools' rules and entries that are not strings are
/// left out).
struct ClaudePermissionRules {
  std::vector<BashPermissionRule> allow;
  std::vector<BashPermissionRule> deny;
  std::vector<BashPermissionRule> ask;

  /// Adds the rules of one settings document; its allow rules only when
  /// `with_allow` (the agent may ignore them, never its deny and ask rules).
  void Add(const PermissionLists& lists, bool with_allow = true);

  /// The deny and ask rules for reading, each with the directory of its
  /// settings file.
  std::vector<std::pair<ReadPermissionRule, std::string>> read_deny_or_ask;
  /// The deny and ask rules of every file tool (reading and editing), each
  /// with the directory of its settings file.
  std::vector<std::pair<ReadPermissionRule, std::string>> file_deny_or_ask;

  /// Adds the file-tool rules of one settings document found in
  /// `settings_directory`.
  void AddReadRules(const PermissionLists& lists, const std::string& settings_directory);

  /// Whether a deny or ask rule may apply to any of the texts.
  bool DeniesOrAsksAbout(const std::vector<std::string>& commands) const;
  /// Whether an allow rule grants each of the commands (none: false).
  bool AllowsEach(const std::vector<std::string>& commands) const;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CLAUDE_PERMISSION_RULES_H_
