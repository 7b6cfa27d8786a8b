#ifndef DROV_CLI_COMMAND_LINE_HELP_H_
#define DROV_CLI_COMMAND_LINE_HELP_H_

#include <string>
#include <vector>

#include "cli/command_line/command.h"

namespace drov::cli {

/// The help text of the last command of `path` (root first): description,
/// usage, arguments, options (its own, then help and, for the root,
/// version) and subcommands in the order they were added.
std::string RenderHelp(const std::vector<const Command*>& path);

}  // namespace drov::cli

#endif  // DROV_CLI_COMMAND_LINE_HELP_H_
