#ifndef DROV_CLI_COMMANDS_TOOL_COMMAND_H_
#define DROV_CLI_COMMANDS_TOOL_COMMAND_H_

#include <functional>
#include <string>

#include "application/ports/command_runner_service.h"
#include "cli/command_line/command.h"

namespace drov::cli::commands {

/// `drov git|dotnet|docker|kubectl <args…>`: runs that tool with the words
/// exactly as received, buffered, and prints the reduced output. The four
/// commands differ only in the tool's name.
class ToolCommand {
 public:
  using RunnerProvider = std::function<const application::ports::ICommandRunnerService&()>;

  ToolCommand(std::string tool, RunnerProvider runner_service)
      : tool_(std::move(tool)), runner_service_(std::move(runner_service)) {}

  Command Build() const;

 private:
  std::string tool_;
  RunnerProvider runner_service_;
};

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_TOOL_COMMAND_H_
