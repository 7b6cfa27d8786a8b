#ifndef DROV_CLI_COMMAND_LINE_INVOCATION_H_
#define DROV_CLI_COMMAND_LINE_INVOCATION_H_

#include <string>
#include <vector>

#include "cli/command_line/command.h"

namespace drov::cli {

/// Parses the arguments against the tree and runs the selected command with
/// the layer's standard behaviours: help on standard output (exit 0),
/// `--version`, parse errors (the messages, then help, all on standard error;
/// exit 1), "Unhandled exception: " reports (exit 1) and cancellation on
/// SIGINT/SIGTERM once an action takes its stop token. Returns the process
/// exit code.
int Invoke(const Command& root, const std::vector<std::string>& tokens, const std::string& version);

}  // namespace drov::cli

#endif  // DROV_CLI_COMMAND_LINE_INVOCATION_H_
