#ifndef DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_
#define DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::hooks {

/// The rules of Codex's exec policy, read from the `rules/*.rules` files of
/// the Codex home:
/// `prefix_rule(pattern=["git", ["push", "fetch"]], decision="forbidden")`.
/// Codex matches them against the words of the command it is about to run
/// and forbids the line, asks, or ("allow") runs it outside the sandbox
/// without asking; a `drov …` form of the same line would no longer match,
/// so a line any rule may apply to is never rewritten or suggested.
class CodexExecPolicy {
 public:
  /// One word of a pattern: any of its alternatives.
  using Word = std::vector<std::string>;

  /// The rules of `codex_home`/rules; none when the folder does not exist.
  /// Nullopt when a rules file cannot be read or holds a prefix_rule that
  /// cannot be understood: the rules are then unknown.
  static std::optional<CodexExecPolicy> Load(const std::string& codex_home);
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
  std::vector<std::vector<Word>> patterns_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_
