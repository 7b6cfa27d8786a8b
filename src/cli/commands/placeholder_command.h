#ifndef DROV_CLI_COMMANDS_PLACEHOLDER_COMMAND_H_
#define DROV_CLI_COMMANDS_PLACEHOLDER_COMMAND_H_

#include <string>

#include "cli/command_line/command.h"

namespace drov::cli::commands {

/// A subcommand that is not built yet: it takes any arguments, says so on
/// standard error and exits 1, so nothing can mistake it for a success.
Command BuildPlaceholderCommand(const std::string& name, const std::string& description);

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_PLACEHOLDER_COMMAND_H_
