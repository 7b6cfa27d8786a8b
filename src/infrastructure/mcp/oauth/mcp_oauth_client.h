#ifndef DROV_INFRASTRUCTURE_MCP_OAUTH_MCP_OAUTH_CLIENT_H_
#define DROV_INFRASTRUCTURE_MCP_OAUTH_MCP_OAUTH_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "infrastructure/http/http_client.h"
#include "infrastructure/mcp/oauth/oauth_metadata.h"
#include "infrastructure/mcp/oauth/oauth_token_container.h"

namespace drov::infrastructure::mcp::oauth {

/// What dynamic client registration issued; either may be absent.
struct OAuthRegistration {
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
};

/// Turns an authorization URL into the authorization code: opens a browser
/// or shows the URL and waits for the redirect. Returns none or throws
/// OAuthClientError (naming why) when no usable code came back.
using AuthorizationRedirectHandler = std::function<std::optional<std::string>(
    const std::string& authorization_url, const std::string& redirect_uri, std::stop_token stop)>;

/// No usable token, and this connection cannot sign in (it has no
/// authorization redirect): the user must sign in again.
class OAuthSignInRequired : public OAuthClientError {
 public:
  using OAuthClientError::OAuthClientError;
};

/// The OAuth settings of one MCP server connection.
struct McpOAuthClientOptions {
  /// The loopback listener's redirect URI.
  std::string redirect_uri;
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  /// The redirect URI `client_id` is known to be registered with; when it
  /// is another, the authorization request is tried before any browser is
  /// sent to it, so a redirect the server refuses fails at once.
  std::optional<std::string> registered_redirect_uri;
  /// `client_id` is one Drov registered: when the server refuses the
  /// redirect URI, a new client is registered for it instead.
  bool client_reregistrable = false;
  std::optional<std::vector<std::string>> scopes;
  /// Required for a sign-in; a connection that may only use stored tokens
  /// leaves it empty and fails with "sign in again" instead.
  AuthorizationRedirectHandler authorization_redirect;
  /// Required: where tokens are looked for first and every new set is kept.
  std::shared_ptr<const IOAuthTokenCache> token_cache;
  /// Register a client when there is no client id (or a new one, as
  /// `client_reregistrable` says); called with what the registration
  /// issued, for `redirect_uri`, before the authorization request.
  std::function<void(const OAuthRegistration&)> on_registered;
  /// Called with every token and client secret as soon as it is received,
  /// before anything could log it.
  std::function<void(std::string_view secret)> register_secret;
  /// Client certificate and trust anchor for every request.
  std::shared_ptr<const infrastructure::http::TlsOptions> tls;
};

/// The OAuth side of an MCP connection: gives the bearer token for the
/// endpoint's requests and, after a 401, obtains a new token set by one
/// refresh_token grant or by authorization (protected-resource and
/// authorization-server discovery, dynamic registration, authorization code
/// with PKCE S256 and state, code exchange). Every OAuth request goes to a
/// secure or loopback URL, follows no redirect, and reads at most 1 MiB
/// within 30 seconds. Safe to share between the requests of one connection;
/// a 401 handling runs one at a time.
class McpOAuthClient {
 public:
  static constexpr std::size_t kMaxResponseBytes = 1024 * 1024;
  static constexpr std::chrono::seconds kRequestTimeout{30};

  /// Throws OAuthClientError when `endpoint` fails CheckOAuthUrl: no bearer
  /// goes to an insecure address.
  McpOAuthClient(const infrastructure::http::IHttpClient& http, std::string endpoint,
                 McpOAuthClientOptions options);

  /// The access token of a stored set that has not expired; for an expired
  /// set with a refresh token, one refresh first. None when neither works.
  std::optional<std::string> CurrentAccessToken(std::stop_token stop);

  /// After a 401 from the endpoint: one refresh when a refresh token is
  /// stored, else (or when it fails) authorization, which throws
  /// OAuthSignInRequired for a connection that cannot sign in. Returns the
  /// new access token. Throws OAuthClientError, or
  /// common::OperationCanceledError when `stop` is triggered.
  std::string HandleUnauthorized(const std::vector<std::string>& www_authenticate, std::stop_token stop);

  /// Authorization from scratch with what the challenge says; `scope`, when
  /// given, is asked for instead of the one chosen from the configuration,
  /// the challenge and the metadata.
  OAuthTokenContainer Authorize(const std::optional<BearerChallenge>& challenge, std::stop_token stop,
                                const std::optional<std::string>& scope = std::nullopt);

  /// Step-up after a server refused a token for want of `required_scope`:
  /// a new authorization (never a refresh, which cannot widen a grant) for
  /// the configured scopes, those of the stored token set and the required
  /// ones together, so that what was granted before is kept. The new set is
  /// stored. Throws as HandleUnauthorized.
  OAuthTokenContainer StepUp(const std::string& required_scope, std::stop_token stop);

  /// One refresh_token grant with `refresh_token`; the new set is stored.
  /// None when the grant is refused or fails (logged at Debug).
  std::optional<OAuthTokenContainer> TryRefresh(const std::string& refresh_token,
                                                const std::optional<BearerChallenge>& challenge,
                                                std::stop_token stop);

  /// The URL the browser is sent to: the authorization endpoint's own query
  /// kept, then response_type, client_id, redirect_uri, code_challenge,
  /// code_challenge_method S256, state, scope (when any) and resource.
  static std::string BuildAuthorizationUrl(const std::string& authorization_endpoint, const std::string& client_id,
                                           const std::string& redirect_uri, const std::string& code_challenge,
                                           const std::string& state, const std::optional<std::string>& scope,
                                           const std::string& resource);

 private:
  struct Discovery {
    std::optional<ProtectedResourceMetadata> resource;
    std::string authorization_server;
    AuthorizationServerMetadata server;
  };
  struct ClientIdentity {
    std::string client_id;
    std::optional<std::string> client_secret;
    std::string auth_method;
    /// Registered by this client for options_.redirect_uri.
    bool registered_here = false;
  };

  Discovery Discover(const std::optional<BearerChallenge>& challenge, std::stop_token stop);
  ClientIdentity EnsureClient(const Discovery& discovery, std::stop_token stop);
  ClientIdentity Register(const Discovery& discovery, std::stop_token stop);
  /// Sends the authorization request as a browser would, without following
  /// its redirect: the server's refusal (" (HTTP 400: invalid_redirect_uri)")
  /// when it answers with an error, none when it goes on to sign the user
  /// in.
  std::optional<std::string> RefusedAuthorization(const std::string& url, std::stop_token stop);
  OAuthTokenContainer RequestTokens(const Discovery& discovery, const ClientIdentity& client,
                                    std::vector<std::pair<std::string, std::string>> form, std::stop_token stop);
  std::optional<std::string> ChooseScope(const std::optional<BearerChallenge>& challenge,
                                         const Discovery& discovery) const;
  /// GET or POST without redirects, bounded; throws OAuthClientError for a
  /// failed exchange.
  infrastructure::http::HttpResponse Send(infrastructure::http::HttpRequest request,
                                          std::stop_token stop) const;
  void KeepSecret(const std::optional<std::string>& value) const;

  const infrastructure::http::IHttpClient& http_;
  std::string endpoint_;
  McpOAuthClientOptions options_;
  std::optional<Discovery> discovery_;
  std::optional<ClientIdentity> client_;
  /// A refresh token the server refused is not tried again.
  std::optional<std::string> refused_refresh_token_;
  std::mutex mutex_;
};

}  // namespace drov::infrastructure::mcp::oauth

#endif  // DROV_INFRASTRUCTURE_MCP_OAUTH_MCP_OAUTH_CLIENT_H_
