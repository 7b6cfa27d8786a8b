#ifndef DROV_INFRASTRUCTURE_MCP_AUTH_STORED_OAUTH_BEARER_SOURCE_H_
#define DROV_INFRASTRUCTURE_MCP_AUTH_STORED_OAUTH_BEARER_SOURCE_H_

#include <memory>
#include <stop_token>
#include <string>

#include "application/ports/secret_resolver.h"
#include "domain/mcp/mcp_server_definition.h"
#include "infrastructure/http/http_client.h"
#include "infrastructure/http/tls_options.h"
#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"
#include "infrastructure/mcp/http/http_client_options.h"

namespace drov::infrastructure::mcp::auth {

/// The bearer token of an MCP OAuth server's connection, from what a sign-in
/// stored for the server's endpoint: the stored access token (refreshed
/// first when it has expired), and after a 401 to a request that carried
/// it one refresh, whose token the request is sent with once more. When no
/// token can be had the caller learns how to sign in again
/// (McpCredentialResolutionError). Tokens and the registered client stored
/// for another endpoint are never used. The client is the configured one,
/// else the one registered at sign-in.
class StoredOAuthBearerSources {
 public:
  StoredOAuthBearerSources(const infrastructure::http::IHttpClient& http,
                           const McpOAuthTokenStoreFactory& stores,
                           const application::ports::ISecretResolver& resolver,
                           SecretRedactionRegistry& redaction)
      : http_(http), stores_(stores), resolver_(resolver), redaction_(redaction) {}

  /// The source for `definition` (an MCP OAuth server) at `endpoint`.
  /// Throws McpCredentialResolutionError, naming why and the command that
  /// signs in again, when neither a stored token nor a refresh gives one;
  /// only cancellation is raised besides.
  std::shared_ptr<mcp::http::IBearerTokenSource> Create(
      const domain::mcp::McpServerDefinition& definition, const std::string& endpoint,
      std::shared_ptr<const infrastructure::http::TlsOptions> tls, std::stop_token stop) const;

  /// "Run: drov mcp auth login --server <name>", the name shell-quoted.
  static std::string SignInAgain(const std::string& server_name);

 private:
  const infrastructure::http::IHttpClient& http_;
  const McpOAuthTokenStoreFactory& stores_;
  const application::ports::ISecretResolver& resolver_;
  SecretRedactionRegistry& redaction_;
};

}  // namespace drov::infrastructure::mcp::auth

#endif  // DROV_INFRASTRUCTURE_MCP_AUTH_STORED_OAUTH_BEARER_SOURCE_H_
