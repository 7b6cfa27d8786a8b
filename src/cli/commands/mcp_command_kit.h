#ifndef DROV_CLI_COMMANDS_MCP_COMMAND_KIT_H_
#define DROV_CLI_COMMANDS_MCP_COMMAND_KIT_H_

// What every `mcp` subcommand shares: exit codes, the four forms of error
// line, auth display names, the import agent keys and server-name matching.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line/command.h"
#include "domain/mcp/mcp_auth_config.h"
#include "domain/mcp/mcp_server_definition.h"

namespace drov::cli::commands::mcp_kit {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
/// `mcp add`: an interactive sign-in would be needed under --non-interactive.
inline constexpr int kExitNeedsInteraction = 4;
/// `mcp add`: the sign-in or the save after it was cancelled.
inline constexpr int kExitCancelled = 130;

/// A flag option (present means true).
Option FlagOption(std::string name, std::string description);

/// An option taking one text value; `required` options are refused by the
/// parser when missing.
Option TextOption(std::string name, std::string description, std::string value_name, bool required = false);

/// The case name of the auth configuration without "Config": "NoneAuth",
/// "BearerAuth", "ApiKeyAuth", "BasicAuth", "OAuth2ClientCredentials",
/// "OAuth2DeviceCode", "Mtls", "McpOAuth", "UnknownAuth". An absent auth
/// means no authentication: "NoneAuth".
std::string_view AuthDisplayName(const std::optional<domain::mcp::McpAuthConfig>& auth);

/// True for the agent keys `mcp import --agent` accepts: "claude", "codex"
/// and "all" in any letter case.
bool IsKnownImportAgent(std::string_view agent);

/// The first definition whose name equals `name` ignoring case, or null.
/// Messages echo the name as typed; listings show the configured name.
const domain::mcp::McpServerDefinition* FindServerIgnoringCase(
    const std::vector<domain::mcp::McpServerDefinition>& definitions, std::string_view name);

/// One line on standard output (a line break is added).
void WriteOut(std::string_view line);

/// "error (<code>): <message>" on standard error: list, schema, tools,
/// auth and the calling commands.
void WriteCodedError(std::string_view code, std::string_view message);

/// "error: <code>: <message>" on standard error: import and add.
void WriteCodeMessageError(std::string_view code, std::string_view message);

/// "error: <message>" on standard error: failures without a code.
void WriteError(std::string_view message);

/// `line` as it is on standard error (a line break is added).
void WriteErrorLine(std::string_view line);

/// "reason: <message>" on standard error: what made a failure, after its
/// error line.
void WriteReason(std::string_view message);

/// "warning (<code>): <server>: <message>" on standard error: a server whose
/// tool listing failed without failing the command. The name is shown with
/// any character a name may not hold escaped.
void WriteWarning(std::string_view code, std::string_view server, std::string_view message);

}  // namespace drov::cli::commands::mcp_kit

#endif  // DROV_CLI_COMMANDS_MCP_COMMAND_KIT_H_
