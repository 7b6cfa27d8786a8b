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

  /// True when a rule may apply to the line: its words, split
  /// at `&&`, `||`, `;`, `|` and line breaks outside quotes, begin with a
  /// rule's pattern in some segment. A line this reader cannot split (an
  /// unclosed quote, command substitution) counts as restricted once any
  /// rule exists.
  bool Restricts(std::string_view command_line) const;

  const std::vector<std::vector<Word>>& patterns() const { return patterns_; }

 private:
  std::vector<std::vector<Word>> patterns_;
};

/// True when Codex's own judgement of commands may single the line out: it
/// holds an `rm` command (past assignments and `sudo`), or cannot be taken
/// apart. Codex 0.169 refuses an `rm -f` style line under "on-request"
/// whatever the rules say; its `drov …` form would run. An `rm` has no
/// output worth compressing either.
bool CodexJudgesLine(std::string_view command_line);

/// The simple commands of a shell line as words (quotes removed), split at
/// `&&`, `||`, `;`, `|`, `&`, parentheses and line breaks outside quotes;
/// nullopt where the line holds what this cannot take apart (an unclosed
/// quote, `$(`, a backquote). Agents' own rules are matched against these.
std::optional<std::vector<std::vector<std::string>>> SplitSimpleCommands(std::string_view line);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CODEX_EXEC_POLICY_H_
