#include "cli/commands/tool_command.h"

#include <cstdio>

#include "application/services/run_policy.h"
#include "cli/commands/run_command.h"
#include "common/text.h"

namespace drov::cli::commands {

using application::services::RunPolicy;
using domain::runner::CommandInvocation;

Command ToolCommand::Build() const {
  Command command(tool_, "Run " + tool_ + " with output reduction.");
  command.AddArgument({"args", tool_ + " subcommand and arguments.", 0, 100000});
  // Drov's own option only right after the tool's name, before the tool's
  // first word: `drov git --timeout-ms 100 log`.
  command.AddOption(TimeoutMsOption());
  command.SetPassThrough(true);
  command.SetAction([tool = tool_, provider = runner_service_](const ParseResult& parsed,
                                                               InvocationContext& context) {
    const auto& words = parsed.Arguments("args");
    if (words.empty()) {
      std::fprintf(stderr, "drov %s: no arguments provided.\n", tool.c_str());
      return 1;
    }
    // The default stays 30 seconds (none where the agent owns the time-out);
    // an explicit --timeout-ms before the tool's first word is honoured.
    TimeoutOverride timeout = TryResolveTimeoutOverride(TimeoutOption(parsed));
    if (timeout.error) {
      std::fprintf(stderr, "%s\n", timeout.error->c_str());
      return 1;
    }
    CommandInvocation invocation =
        CommandInvocation::Buffered(tool, words, tool + " " + common::Join(words, " "));
    invocation.reads_drov_input = true;
    invocation.timeout =
        timeout.value ? *timeout.value : RunPolicy::ToolTimeout(AgentOwnsTimeout());
    return RunBufferedAndPrint(provider(), invocation, context.StopTokenFromFirstWait());
  });
  return command;
}

}  // namespace drov::cli::commands
