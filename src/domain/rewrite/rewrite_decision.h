#ifndef DROV_DOMAIN_REWRITE_REWRITE_DECISION_H_
#define DROV_DOMAIN_REWRITE_REWRITE_DECISION_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::domain::rewrite {

/// What happens to a shell command line an agent is about to run.
enum class RewriteOutcome : std::int32_t {
  /// Replaced by a dedicated drov subcommand, or a compound line in which at
  /// least one segment changed.
  Rewritten = 0,
  /// Replaced by `drov -c` running the line as written.
  GenericWrapper = 1,
  /// Runs unchanged.
  Passthrough = 2,
  /// The user is to confirm the line first.
  Ask = 3,
  /// Must not run.
  Deny = 4,
};

/// The member name of an outcome ("Rewritten", "GenericWrapper", ...).
std::string_view RewriteOutcomeName(RewriteOutcome outcome);

/// A rewrite answer: the outcome and, for Rewritten and GenericWrapper, the
/// command line to run instead.
struct RewriteDecision {
  RewriteOutcome outcome = RewriteOutcome::Passthrough;
  std::optional<std::string> command;

  static RewriteDecision Passthrough() { return {RewriteOutcome::Passthrough, std::nullopt}; }

  friend bool operator==(const RewriteDecision&, const RewriteDecision&) = default;
};

/// Where the path arguments of a line Drov wraps may point: inside the
/// agent's working directory or a directory the agent added to it. A line
/// that names anything else (`cat ../secret`, `ls /etc`) is the agent's to
/// judge, and passes as it was sent.
struct PathScope {
  /// The agent's working directory; empty, this process's.
  std::string working_directory;
  /// The directories the agent added to its working directories. Asked for
  /// only when an argument lies outside the working directory, since
  /// finding them may mean reading the agent's settings; absent, none.
  std::function<std::vector<std::string>()> added_directories;
};

/// What the configuration says about rewriting, for one call.
struct RewriteContext {
  bool is_drov_disabled = false;
  /// Program words that are never rewritten (compared ignoring letter case).
  std::vector<std::string> exclude_commands;
  /// Whether a command no tool strategy accepts may be wrapped in `drov -c`.
  bool generic_wrapper_enabled = true;
  /// The time-out every drov call of a rewritten line carries, as
  /// `drov --timeout-ms N …` (an agent's own time-out for the call); absent,
  /// Drov's defaults apply.
  std::optional<int> timeout_ms = std::nullopt;
  /// The program word that starts Drov in a rewritten line; absent, "drov"
  /// as found on PATH. The tool server names its own executable, so a
  /// rewritten line runs the Drov that serves it.
  std::optional<std::string> drov_program = std::nullopt;
  /// Where the line's path arguments may point for the line to be wrapped.
  PathScope scope = {};
};

/// One simple command of a line that a rewrite strategy decides: its text
/// as written in the line and its words as the shell reads them (quotes
/// removed). Only commands Drov may wrap reach a strategy: an unquoted
/// program word of its table first, no expansion, no redirection but the
/// harmless ones.
struct CommandSegment {
  std::string text;
  std::vector<std::string> words;
};

}  // namespace drov::domain::rewrite

#endif  // DROV_DOMAIN_REWRITE_REWRITE_DECISION_H_
