#ifndef DROV_INFRASTRUCTURE_MCP_IMPORT_CODEX_MCP_ENTRY_H_
#define DROV_INFRASTRUCTURE_MCP_IMPORT_CODEX_MCP_ENTRY_H_

#include <string>
#include <vector>

#include "application/ports/mcp_server_import.h"

namespace drov::infrastructure::mcp::import {

/// One `[mcp_servers.<name>]` table of Codex's config.toml as a connection.
/// `lines` are the table's lines after its header, its sub-tables among
/// them; values are read as TOML (comments, quotes and escapes). Keys:
/// command, args (an array, also over several lines), url, endpoint,
/// bearer_token (only as an env:/file: reference), bearer_token_env_var (a
/// variable name, imported as "env:<name>"), and the tables env,
/// http_headers and env_http_headers (inline or as sub-tables) with the
/// array env_vars. A command makes a stdio server whose endpoint is the
/// command and its arguments, each argument that a shell would split or
/// unquote written in single quotes; a url or endpoint without a command
/// makes an httpAutoDetect server. The environment (env values as env:/file:
/// references, env_vars as "env:<name>") goes to a stdio server; the one
/// header a remote server may carry (http_headers values as references,
/// env_http_headers as "env:<name>") becomes its API-key authentication.
/// Anything else in those tables skips the entry with the reason. A server
/// with `enabled = false` is skipped; startup_timeout_sec (or
/// startup_timeout_ms) and tool_timeout_sec become the connect and request
/// time-outs in whole seconds, rounded up; every other key or sub-table is
/// named in the detail "not carried: …" of an imported entry.
application::ports::McpImportedConnection ParseCodexEntry(const std::string& name, const std::string& scope,
                                                          const std::string& file,
                                                          const std::vector<std::string>& lines);

}  // namespace drov::infrastructure::mcp::import

#endif  // DROV_INFRASTRUCTURE_MCP_IMPORT_CODEX_MCP_ENTRY_H_
