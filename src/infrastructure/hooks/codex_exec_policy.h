#ifndef DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_
#define DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::hooks {

/// The rules of Codex's exec policy:
/// `prefix_rule(pattern=["git", ["push", "fetch"]], decision="forbidden")`.
/// Codex matches them against the words of the command it is about to run
/// and forbids the line, asks, or ("allow") runs it outside the sandbox
/// without asking; a `drov …` form of the same line would no longer match,
/// so a line any rule may apply to is never rewritten or suggested.
class CodexExecPolicy {
 public:
  /// One word of a pattern: any of its alternatives.
  using Word = std::vector<std::string>;

  /// Where the system layer keeps its rules (beside /etc/codex/config.toml).
  static constexpr std::string_view kSystemRulesFolder = "/etc/codex/rules";

  /// Every `rules/` folder Codex may read for a session in
  /// `working_directory` (already resolved): the user's in `codex_home`, the
  /// system layer's, and the `.codex/rules` of the working directory and of
  /// each directory above it. Codex reads a project layer's only when the
  /// user trusts the project, and only up to the project root; taking them
  /// all, trusted or not, can only keep more lines as the agent sent them.
  static std::vector<std::string> RulesFolders(const std::string& codex_home,
                                               const std::string& working_directory);

  /// The rules of every `*.rules` file in RulesFolders. Nullopt when the
  /// working directory cannot be resolved, or a folder or rules file
  /// exists but cannot be read, or holds anything but prefix_rule,
  /// host_executable and network_rule calls Drov understands: the rules are
  /// then unknown.
  static std::optional<CodexExecPolicy> Load(const std::string& codex_home,
                                             const std::string& working_directory);
  /// The rules in the text of one rules file, as Load reads it.
  static std::optional<CodexExecPolicy> Parse(std::string_view text);

  /// True when a rule may apply to the line: the words of one of its simple
  /// commands begin with a rule's pattern (from the program, or from the
  /// first word when assignments lead). A line that cannot be read whole
  /// (an unclosed quote, a command substitution) counts as restricted once
  /// any rule exists.
  bool Restricts(std::string_view command_line) const;

  const std::vector<std::vector<Word>>& patterns() const { return patterns_; }

 private:
  /// Adds the rules of one folder; false when they cannot be known.
  bool AddFolder(const std::string& folder);

  std::vector<std::vector<Word>> patterns_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_
