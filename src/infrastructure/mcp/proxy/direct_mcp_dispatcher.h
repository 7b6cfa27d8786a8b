#ifndef DROV_INFRASTRUCTURE_MCP_PROXY_DIRECT_MCP_DISPATCHER_H_
#define DROV_INFRASTRUCTURE_MCP_PROXY_DIRECT_MCP_DISPATCHER_H_

#include <string>

#include <nlohmann/json.hpp>

#include "application/ports/clock.h"
#include "application/ports/mcp_dispatcher.h"
#include "application/ports/mcp_server_definition_repository.h"
#include "application/services/mcp_config_validation_service.h"
#include "infrastructure/mcp/proxy/mcp_client_connection_factory.h"

namespace drov::infrastructure::mcp::proxy {

/// IMcpDispatcher over the cached clients: reads mcp-servers.json anew on
/// every call, validates the one definition it uses, and classifies every
/// failure. Every call and listing is bounded: by the caller's time-out,
/// else the server's request time-out, else 60 seconds; servers are listed
/// all at once. A failed listing closes the server's client (the next call
/// connects again). A failed, timed-out or cancelled call ends only itself: the
/// server is told of a call given up, and the shared client stays for the
/// other calls on it unless its connection is gone. A server that forgot
/// the session (it restarted) is connected to again and asked once more.
class DirectMcpDispatcher : public application::ports::IMcpDispatcher {
 public:
  DirectMcpDispatcher(const application::ports::IMcpServerDefinitionRepository& definitions,
                      McpClientConnectionFactory& clients,
                      const application::services::McpConfigValidationService& validator,
                      const application::ports::IClock& clock)
      : definitions_(definitions), clients_(clients), validator_(validator), clock_(clock) {}

  domain::mcp::McpSchemaManifest GetSchema(const domain::mcp::McpSchemaQuery& query,
                                           std::stop_token stop) const override;
  domain::mcp::McpResult Invoke(const domain::mcp::McpProxyRequest& request, std::stop_token stop) const override;

  /// An argument object from its JSON text: blank text or any value but an
  /// object gives an empty object; integers that fit 64 bits stay integers,
  /// other numbers become doubles. Throws common::JsonParseError, and
  /// common::JsonTooDeepError past kProtocolJsonMaxDepth levels.
  static nlohmann::ordered_json ParseArguments(std::string_view text);
  /// The content blocks as a compact JSON array: text blocks with "text",
  /// image and audio blocks with "data" (Base64 as received) and
  /// "mimeType", then their "annotations" and "_meta" when they have them;
  /// every other kind (resources, resource links) whole, as the server sent
  /// it.
  static std::string BuildRawJson(const protocol::McpCallToolResult& result);
  /// The answer as text: the text blocks concatenated; an image or audio
  /// block as a line of its own that gives its type, MIME type and size;
  /// every block of another kind as its JSON on a line of its own, so that
  /// a resource reaches the caller under every hint.
  static std::string BuildText(const protocol::McpCallToolResult& result);

 private:
  /// One server's part of a manifest: its tools or why there are none.
  struct ServerListing {
    std::optional<domain::mcp::McpServerSchema> schema;
    std::optional<domain::mcp::McpSchemaError> error;
  };

  using Client = McpClientConnectionFactory::Client;

  /// A new connection, after the server forgot the session, that failed.
  struct ReconnectFailed {
    domain::mcp::McpProxyError error;
  };

  /// The server's tools, listed within `timeout` once connected.
  ServerListing ListServer(const domain::mcp::McpServerDefinition& definition, std::optional<common::Ticks> timeout,
                           std::stop_token stop) const;
  /// `use(client)`; when the server has lost the session, once more over a
  /// new connection (which replaces `client`). Throws ReconnectFailed when
  /// that connection cannot be made.
  template <typename Use>
  auto WithSession(const domain::mcp::McpServerDefinition& definition, Client& client, std::stop_token stop,
                   Use&& use) const -> decltype(use(client));
  /// Drops the server's client when its connection is gone, so the next
  /// call connects again.
  void InvalidateIfClosed(const std::string& name, const McpClientConnectionFactory::Client& client) const;

  const application::ports::IMcpServerDefinitionRepository& definitions_;
  McpClientConnectionFactory& clients_;
  const application::services::McpConfigValidationService& validator_;
  const application::ports::IClock& clock_;
};

}  // namespace drov::infrastructure::mcp::proxy

#endif  // DROV_INFRASTRUCTURE_MCP_PROXY_DIRECT_MCP_DISPATCHER_H_
