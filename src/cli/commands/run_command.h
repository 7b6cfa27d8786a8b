#ifndef DROV_CLI_COMMANDS_RUN_COMMAND_H_
#define DROV_CLI_COMMANDS_RUN_COMMAND_H_

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "application/ports/command_runner_service.h"
#include "cli/command_line/command.h"
#include "domain/runner/command_invocation.h"

namespace drov::cli::commands {

/// The root command's own options and action (`-c`, `-t`, `--timeout-ms`)
/// and the `raw` subcommand: run a command line buffered and compressed, or
/// a program unchanged with its output streamed. No rewriting on this path.
class RunCommand {
 public:
  using RunnerProvider = std::function<const application::ports::ICommandRunnerService&()>;

  explicit RunCommand(RunnerProvider runner_service) : runner_service_(std::move(runner_service)) {}

  /// Adds the root options, the `raw` subcommand (last) and the root action.
  void AttachTo(Command& root) const;

  int HandleBuffered(const std::string& command_line, std::optional<int> timeout_ms,
                     std::stop_token stop) const;
  int HandlePassthrough(const std::vector<std::string>& words, std::optional<int> timeout_ms,
                        std::stop_token stop) const;

  /// 10 minutes for package managers (by the program's file name without
  /// directory and extension, or the line's first word), else 30 seconds;
  /// no time-out at all where the agent owns it (AgentOwnsTimeout).
  static std::chrono::milliseconds ResolveDefaultTimeout(const std::string& first_word);

 private:
  RunnerProvider runner_service_;
};

/// Runs a buffered invocation with the default compression options and
/// prints the result: the text on standard output (with a line break added
/// when it lacks one), or "drov: " and the error on standard error. Returns
/// the exit code (the child's, or 1 when the run failed).
int RunBufferedAndPrint(const application::ports::ICommandRunnerService& runner,
                        const domain::runner::CommandInvocation& invocation, std::stop_token stop);

/// The `--timeout-ms` value, or the error message when it is 0 or less.
/// Unparsable values never get here: the parser rejects them.
struct TimeoutOverride {
  std::optional<std::chrono::milliseconds> value;
  std::optional<std::string> error;
};
TimeoutOverride TryResolveTimeoutOverride(std::optional<int> timeout_ms);

/// Whether Drov runs in a shell of Claude Code's (which marks them with
/// CLAUDECODE): the agent keeps its own time-out for the call, moving a long
/// one to the background rather than ending it, so without `--timeout-ms`
/// Drov sets none that could end the command sooner. The agent's SIGTERM
/// still ends the command's process tree.
bool AgentOwnsTimeout();

/// The parsed `--timeout-ms` option, if given.
std::optional<int> TimeoutOption(const ParseResult& parsed);

/// `--timeout-ms`, declared by each command that runs something with it:
/// the root (`-c`, `-t`), `raw`, the tool commands and `rewrite` (whose
/// rewritten line carries it). The others have no use for it and do not
/// list or take it.
Option TimeoutMsOption();

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_RUN_COMMAND_H_
