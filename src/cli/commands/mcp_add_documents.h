#ifndef DROV_CLI_COMMANDS_MCP_ADD_DOCUMENTS_H_
#define DROV_CLI_COMMANDS_MCP_ADD_DOCUMENTS_H_

// The JSON documents `mcp add` writes: the dry run's and the result's.

#include <optional>
#include <string>

#include "cli/commands/mcp_add_options.h"
#include "cli/json/mcp_dry_run_json_context.h"
#include "domain/mcp/mcp_server_add_request.h"

namespace drov::cli::commands {

/// The dry-run document of a request.
json::McpAddDryRunJson BuildDryRunJson(const domain::mcp::McpServerAddRequest& request);

/// The auth part of the dry-run document: only the members of that mode.
json::McpAddAuthDryRunJson BuildAuthDryRunJson(const std::string& auth_type,
                                               const domain::mcp::McpServerAddAuthOptions& auth);

/// "streamableHttp", "httpAutoDetect" (also for "http") or "sse" for those
/// names in any letter case; anything else unchanged.
std::string NormalizeTransportForOutput(const std::string& transport);

namespace mcp_add {

/// Writes a result document on standard output.
void WriteJson(const json::McpAddResultJson& document);

/// A failed run's document.
json::McpAddResultJson Failure(std::optional<std::string> error);

/// An added server's document: name, transport (as NormalizeTransportFor-
/// Output writes it), endpoint and auth mode.
json::McpAddResultJson Added(const AddValues& v, std::string auth);

}  // namespace mcp_add
}  // namespace drov::cli::commands

#endif  // DROV_CLI_COMMANDS_MCP_ADD_DOCUMENTS_H_
