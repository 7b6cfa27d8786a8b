#ifndef DROV_CLI_COMMANDS_MCP_ADD_COMMAND_H_
#define DROV_CLI_COMMANDS_MCP_ADD_COMMAND_H_

#include "cli/command_line/command.h"
#include "cli/commands/mcp_command.h"

namespace drov::cli::commands {

/// `mcp add`: collects one server from the options or, at a terminal, from
/// questions; hands it to the add service (which validates, probes a remote
/// server and writes); then reports the outcome as text or a JSON document.
/// A server that asks for MCP OAuth is signed in to in the browser and
/// stored afterwards; `--login` reads a device-code server's stored token
/// right after adding. Credentials are only ever secret references. Exit
/// codes: 0 added or dry run, 1 any failure, 4 a sign-in needed under
/// --non-interactive, 130 a cancelled sign-in.
Command BuildMcpAddCommand(const McpCommandServices& services);

}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_MCP_ADD_COMMAND_H_
