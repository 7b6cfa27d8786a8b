#ifndef DROV_INFRASTRUCTURE_MCP_IMPORT_CLAUDE_MCP_ENTRY_H_
#define DROV_INFRASTRUCTURE_MCP_IMPORT_CLAUDE_MCP_ENTRY_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/ports/mcp_server_import.h"

namespace drov::infrastructure::mcp::import {

/// The members of one Claude Code "mcpServers" entry that the import reads;
/// everything else is ignored.
struct ClaudeMcpServerEntry {
  std::optional<std::string> type;
  std::optional<std::string> command;
  std::optional<std::vector<std::string>> args;
  std::optional<std::string> url;
  std::optional<std::string> endpoint;
  std::optional<std::vector<std::pair<std::string, std::string>>> env;
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
};

/// One entry as a connection; the first rule that fires decides: Drov's own
/// entry; an env or a header holding a raw value (a reference is "env:…",
/// "file:…" or a whole "${NAME}", which Claude Code expands; a header
/// "Authorization: Bearer <reference>" is a bearer token); the transport by
/// "type" (a stdio command with its arguments, arguments a shell would split
/// or unquote written in single quotes; a remote url or endpoint, refused
/// when it carries a credential). A stdio server takes the env as its
/// environment; an "Authorization" env reference, or the one header a
/// remote server may carry, is its authentication (more than one: skipped).
application::ports::McpImportedConnection ClassifyClaudeEntry(const std::string& name, const std::string& scope,
                                                              const std::string& file,
                                                              const ClaudeMcpServerEntry& entry);

}  // namespace drov::infrastructure::mcp::import

#endif  // DROV_INFRASTRUCTURE_MCP_IMPORT_CLAUDE_MCP_ENTRY_H_
