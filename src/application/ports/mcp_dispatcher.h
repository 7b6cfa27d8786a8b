#ifndef DROV_APPLICATION_PORTS_MCP_DISPATCHER_H_
#define DROV_APPLICATION_PORTS_MCP_DISPATCHER_H_

#include <stop_token>

#include "domain/mcp/proxy_records.h"

namespace drov::application::ports {

/// The one place that lists and calls the tools of the configured upstream
/// servers. Every failure of a call comes back as a failed McpResult; safe
/// for overlapping calls.
class IMcpDispatcher {
 public:
  virtual ~IMcpDispatcher() = default;
  /// The tools of every configured server (or of the one the query names:
  /// no other is started), with one error per server that could not be
  /// listed.
  virtual domain::mcp::McpSchemaManifest GetSchema(const domain::mcp::McpSchemaQuery& query,
                                                   std::stop_token stop) const = 0;
  virtual domain::mcp::McpResult Invoke(const domain::mcp::McpProxyRequest& request, std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_MCP_DISPATCHER_H_
