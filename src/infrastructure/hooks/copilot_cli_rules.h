#ifndef DROV_INFRASTRUCTURE_HOOKS_COPILOT_CLI_RULES_H_
#define DROV_INFRASTRUCTURE_HOOKS_COPILOT_CLI_RULES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::hooks {

/// The files in which the Copilot CLI keeps tool rules of its own: the
/// device's managed settings, whose "permissions" "deny", "ask" and "allow"
/// lists it honours (in the user's and a project's settings.json it ignores
/// them), and "permissions-config.json" in its configuration folder, where it
/// keeps the commands a user approved for good.
struct CopilotCliRuleFiles {
  static constexpr std::string_view kManagedSettings = "/etc/github-copilot/managed-settings.json";

  std::string managed_settings;
  std::string approvals;

  /// The files of a CLI started with `arguments`: its configuration folder is
  /// the `--config-dir` argument, else `copilot_home` (COPILOT_HOME, empty when
  /// unset), else `<home>/.copilot`.
  static CopilotCliRuleFiles Locate(const std::vector<std::string>& arguments,
                                    const std::string& copilot_home, const std::string& home,
                                    std::string managed_settings = std::string(kManagedSettings));
};

/// The Copilot CLI's tool rules for its shell, as its process was started
/// with them (`--allow-tool`, `--deny-tool`, `--allow-all-tools`) and as its
/// files keep them. The CLI matches them against the command the model asked
/// for; a suggested `drov …` form of it would be matched instead, so a
/// suggestion is made only where no rule tells the two apart.
class CopilotCliRules {
 public:
  /// The rules in the agent's arguments (argv[0] included).
  static CopilotCliRules FromArguments(const std::vector<std::string>& arguments);
  /// The arguments of the nearest ancestor of this process that is the
  /// Copilot CLI (its program named `copilot`, or a script of the
  /// `@github/copilot` package), read from /proc; none when there is no such
  /// process or it cannot be read.
  static std::optional<std::vector<std::string>> FindAgentArguments();

  /// Adds the rules kept in `files` ("ask" rules count as deny rules: the
  /// CLI would ask about the model's line, not about `drov …`), of the
  /// approvals those of the locations `working_directory` lies in. A missing
  /// file adds nothing; false when one is there but cannot be read as the
  /// CLI writes it, since its rules are then unknown.
  bool AddFileRules(const CopilotCliRuleFiles& files, const std::string& working_directory);

  /// True when `drov …` in place of `command_line` is decided as the line
  /// itself would be: no deny rule may apply to any of its commands, and no
  /// allow rule lets one of them run unasked (which `drov` would not be)
  /// unless every tool is allowed anyway. A line that cannot be taken apart
  /// keeps nothing.
  bool SuggestionKeepsDecision(std::string_view command_line) const;

  /// True when the CLI lets a command name `path` without asking: all paths
  /// are allowed (`--allow-all-paths`, `--allow-all`, `--yolo`), or it lies
  /// in `working_directory` or a directory of `--add-dir`. A suggestion that
  /// names Drov by its full path is a new path to the CLI's path check.
  bool AllowsPath(const std::string& path, const std::string& working_directory) const;

  /// The directories of `--add-dir`, relative ones against `working_directory`.
  std::vector<std::string> AddedDirectories(const std::string& working_directory) const;

 private:
  std::vector<std::string> deny_;   // shell rules: the command inside shell(...), "" for plain shell
  std::vector<std::string> allow_;  // the same for allow rules
  bool allow_all_ = false;
  bool allow_all_paths_ = false;
  std::vector<std::string> added_directories_;  // as given, relative ones against the working directory
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_COPILOT_CLI_RULES_H_
