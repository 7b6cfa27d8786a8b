#ifndef DROV_APPLICATION_PORTS_MCP_BROWSER_OAUTH_FLOW_PROVIDER_H_
#define DROV_APPLICATION_PORTS_MCP_BROWSER_OAUTH_FLOW_PROVIDER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "domain/mcp/mcp_auth_config.h"
#include "domain/mcp/mcp_server_definition.h"

namespace drov::application::ports {

/// How one browser sign-in may reach the user.
struct McpBrowserOAuthOptions {
  /// Show the authorization URL instead of starting a browser.
  bool no_browser = false;
  /// How long to wait for the callback; 300 seconds when none.
  std::optional<std::chrono::seconds> callback_timeout;
  /// A person can answer at the console; without it a sign-in that cannot
  /// use a browser fails.
  bool interactive = false;
  std::optional<domain::mcp::McpTlsConfig> tls;
  /// Step-up: the scopes (space-separated) a server refused a call for
  /// want of. The sign-in then authorizes anew, whatever token is stored,
  /// asking for these together with the ones granted before.
  std::optional<std::string> step_up_scope;
  friend bool operator==(const McpBrowserOAuthOptions&, const McpBrowserOAuthOptions&) = default;
};

/// The outcome of a sign-in: on success the configuration to store for the
/// server and its tool count; on failure the reason.
struct McpBrowserOAuthFlowResult {
  bool succeeded = false;
  std::optional<domain::mcp::McpOAuthConfig> completed_config;
  std::optional<int32_t> tool_count;
  std::optional<std::string> error;
  friend bool operator==(const McpBrowserOAuthFlowResult&, const McpBrowserOAuthFlowResult&) = default;
};

/// The interactive MCP OAuth sign-in to one upstream server over HTTP.
class IMcpBrowserOAuthFlowProvider {
 public:
  virtual ~IMcpBrowserOAuthFlowProvider() = default;

  /// Signs in to `endpoint` for `server_name` (the name its tokens are kept
  /// under), proves it by listing the tools, and keeps the tokens and any
  /// registration credentials. Failures of the sign-in itself come back as
  /// a result ("Cancelled" when `stop` ended it); an endpoint that is no
  /// absolute URI or a TLS setting that cannot be loaded raises.
  /// `progress` receives whole lines; it may be empty.
  virtual McpBrowserOAuthFlowResult StartFlow(const std::string& server_name, const std::string& endpoint,
                                              const domain::mcp::McpOAuthConfig& config,
                                              const McpBrowserOAuthOptions& options, std::stop_token stop,
                                              const std::function<void(const std::string&)>& progress) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_MCP_BROWSER_OAUTH_FLOW_PROVIDER_H_
