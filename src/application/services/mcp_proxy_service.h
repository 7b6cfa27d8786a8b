#ifndef DROV_APPLICATION_SERVICES_MCP_PROXY_SERVICE_H_
#define DROV_APPLICATION_SERVICES_MCP_PROXY_SERVICE_H_

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/clock.h"
#include "application/ports/mcp_dispatcher.h"
#include "application/services/mcp_response_compression_service.h"
#include "application/services/mcp_tool_search_index.h"

namespace drov::application::services {

/// How the `drov_mcp` tool and the calling `mcp` commands reach upstream
/// servers: refuses requests without a server or tool name, dispatches the
/// rest and compresses successful answers as their hint asks; runs batches
/// all at once; searches the tools of every configured server. Keeps no
/// per-call state.
class McpProxyService {
 public:
  McpProxyService(const ports::IMcpDispatcher& dispatcher, const McpResponseCompressionService& compression,
                  const McpToolSearchIndex& search_index, const ports::IClock& clock)
      : dispatcher_(dispatcher), compression_(compression), search_index_(search_index), clock_(clock) {}

  domain::mcp::McpResult Invoke(const domain::mcp::McpProxyRequest& request, std::stop_token stop) const;
  /// Result i answers request i; every call starts at once.
  std::vector<domain::mcp::McpResult> InvokeBatch(const std::vector<domain::mcp::McpProxyRequest>& requests,
                                                  std::stop_token stop) const;
  std::vector<domain::mcp::McpToolSearchResult> SearchTools(std::string_view query, std::stop_token stop) const;
  domain::mcp::McpSchemaManifest GetSchema(std::stop_token stop) const { return dispatcher_.GetSchema({}, stop); }
  domain::mcp::McpSchemaManifest GetSchema(const domain::mcp::McpSchemaQuery& query, std::stop_token stop) const {
    return dispatcher_.GetSchema(query, stop);
  }

  /// Whether `server` can be reached with its credentials, proven by
  /// listing its tools: the failure of the connection ("AuthRequired" when
  /// the credentials were refused or cannot be had, "ConnectionFailed",
  /// "Timeout", or "InvalidRequest" for a definition that does not
  /// validate), or none when the server answered.
  std::optional<domain::mcp::McpSchemaError> CheckConnection(const std::string& server,
                                                             std::stop_token stop) const;

  /// The refusal of a request before it is sent: "InvalidRequest" with the
  /// message, no response, zero elapsed time.
  domain::mcp::McpResult InvalidRequest(const domain::mcp::McpProxyRequest& request, std::string message) const;

 private:
  const ports::IMcpDispatcher& dispatcher_;
  const McpResponseCompressionService& compression_;
  const McpToolSearchIndex& search_index_;
  const ports::IClock& clock_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_MCP_PROXY_SERVICE_H_
