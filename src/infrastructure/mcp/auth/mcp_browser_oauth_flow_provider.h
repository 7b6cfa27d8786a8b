#ifndef DROV_INFRASTRUCTURE_MCP_AUTH_MCP_BROWSER_OAUTH_FLOW_PROVIDER_H_
#define DROV_INFRASTRUCTURE_MCP_AUTH_MCP_BROWSER_OAUTH_FLOW_PROVIDER_H_

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "application/ports/mcp_browser_oauth_flow_provider.h"
#include "application/ports/secret_resolver.h"
#include "infrastructure/http/http_client.h"
#include "infrastructure/http/tls_options.h"
#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"
#include "infrastructure/mcp/client/mcp_client.h"
#include "infrastructure/mcp/oauth/browser_launcher_adapter.h"
#include "infrastructure/mcp/oauth/drov_browser_oauth_delegate.h"
#include "infrastructure/mcp/oauth/mcp_oauth_client.h"

namespace drov::infrastructure::mcp::auth {

/// Connects an MCP client (handshake included) to an HTTP endpoint whose
/// requests carry `oauth`'s bearer token and, after a 401, the token it
/// obtains. Throws what the client throws.
using McpOAuthConnector = std::function<std::unique_ptr<client::IMcpClient>(
    const std::string& server_name, const std::string& endpoint, std::shared_ptr<oauth::McpOAuthClient> oauth,
    std::shared_ptr<const http::TlsOptions> tls, std::stop_token stop)>;

/// The browser sign-in: starts the loopback listener, gives the OAuth client
/// the server's token store, the configured or registered client and the
/// browser delegate, authorizes anew first for a step-up, connects through
/// `connector` and lists the tools to prove the sign-in, then keeps the
/// registration credentials beside the tokens. One instance serves the process; each sign-in has its own
/// listener, delegate and client.
class McpBrowserOAuthFlowProvider : public application::ports::IMcpBrowserOAuthFlowProvider {
 public:
  McpBrowserOAuthFlowProvider(const oauth::IBrowserLauncher& browser_launcher,
                              const McpOAuthTokenStoreFactory& token_store_factory,
                              const application::ports::ISecretResolver& secret_resolver,
                              SecretRedactionRegistry& redaction, const http::IHttpClient& http,
                              McpOAuthConnector connector,
                              std::function<oauth::PasteInput()> paste_input = oauth::PasteInput::Standard)
      : browser_launcher_(browser_launcher),
        token_store_factory_(token_store_factory),
        secret_resolver_(secret_resolver),
        redaction_(redaction),
        http_(http),
        connector_(std::move(connector)),
        paste_input_(std::move(paste_input)) {}

  application::ports::McpBrowserOAuthFlowResult StartFlow(
      const std::string& server_name, const std::string& endpoint, const domain::mcp::McpOAuthConfig& config,
      const application::ports::McpBrowserOAuthOptions& options, std::stop_token stop,
      const std::function<void(const std::string&)>& progress) const override;

 private:
  const oauth::IBrowserLauncher& browser_launcher_;
  const McpOAuthTokenStoreFactory& token_store_factory_;
  const application::ports::ISecretResolver& secret_resolver_;
  SecretRedactionRegistry& redaction_;
  const http::IHttpClient& http_;
  McpOAuthConnector connector_;
  std::function<oauth::PasteInput()> paste_input_;
};

}  // namespace drov::infrastructure::mcp::auth

#endif  // DROV_INFRASTRUCTURE_MCP_AUTH_MCP_BROWSER_OAUTH_FLOW_PROVIDER_H_
