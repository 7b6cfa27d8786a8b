#ifndef DROV_INFRASTRUCTURE_MCP_AUTH_OAUTH_TOKEN_SERVICE_IMPL_H_
#define DROV_INFRASTRUCTURE_MCP_AUTH_OAUTH_TOKEN_SERVICE_IMPL_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>

#include "application/ports/clock.h"
#include "application/ports/secret_resolver.h"
#include "infrastructure/http/http_client.h"
#include "infrastructure/mcp/auth/device_token_store.h"
#include "infrastructure/mcp/auth/keyed_locks.h"
#include "infrastructure/mcp/auth/oauth_token_cache.h"
#include "infrastructure/mcp/auth/oauth_token_service.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"

namespace drov::infrastructure::mcp::auth {

/// A token endpoint refused the request or answered with something that is
/// not a usable token. The message names the endpoint, the status and the
/// OAuth error and its description when the body has them, never the rest
/// of the body (which may echo what was sent).
class OAuthTokenRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The client-credentials grant against the configured token endpoint (one
/// request per cache key in flight, cached with a 60-second margin), the
/// client authenticating as the endpoint's metadata asks, and the
/// read-only device-code tokens of mcp-tokens.json in the data directory.
class OAuthTokenService : public IOAuthTokenService {
 public:
  /// Token responses larger than this are refused unread.
  static constexpr std::size_t kMaxResponseBytes = 1024 * 1024;

  OAuthTokenService(const infrastructure::http::IHttpClient& http,
                    const application::ports::ISecretResolver& resolver, OAuthTokenCache& cache,
                    const application::ports::IClock& clock, SecretRedactionRegistry& redaction,
                    const std::filesystem::path& data_directory)
      : http_(http),
        resolver_(resolver),
        cache_(cache),
        clock_(clock),
        redaction_(redaction),
        device_tokens_(data_directory / "mcp-tokens.json") {}

  /// Refuses (McpCredentialResolutionError) a token URL that is plain http
  /// to a host that is not loopback, before anything is resolved or sent.
  /// The form carries grant_type and, with scopes, scope; the client id and
  /// secret go as client_secret_basic when the authorization-server metadata
  /// at the token URL's origin names this token endpoint and the rule the
  /// browser sign-in uses picks it, else (also without metadata) in the form
  /// as client_secret_post. The resolved client secret is registered for
  /// redaction. An
  /// unresolvable reference sends an empty value. Raises
  /// OAuthTokenRequestError for a failed exchange, a non-2xx status, a body
  /// that is not a token response or has no access_token, and
  /// OperationCanceledError when `stop` is triggered.
  std::string GetClientCredentialsToken(const domain::mcp::OAuth2ClientCredentialsConfig& config,
                                        std::string_view owner_server, std::stop_token stop) const override;

  /// Raises std::out_of_range for a stored expiry outside the years 1 to
  /// 9999 (a time no clock can compare).
  std::optional<std::string> GetDeviceCodeToken(const domain::mcp::OAuth2DeviceCodeConfig& config,
                                                std::stop_token stop) const override;

  /// "application/x-www-form-urlencoded" text of the fields in order:
  /// unreserved characters as they are, spaces as "+", every other byte
  /// percent-encoded with upper-case hex.
  static std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

 private:
  static constexpr std::chrono::seconds kMetadataTimeout{30};

  /// "client_secret_basic" or "client_secret_post" for `token_url`.
  std::string ChooseClientAuthMethod(const std::string& token_url, std::stop_token stop) const;

  const infrastructure::http::IHttpClient& http_;
  const application::ports::ISecretResolver& resolver_;
  OAuthTokenCache& cache_;
  const application::ports::IClock& clock_;
  SecretRedactionRegistry& redaction_;
  DeviceTokenStore device_tokens_;
  mutable KeyedLocks locks_;
};

}  // namespace drov::infrastructure::mcp::auth

#endif  // DROV_INFRASTRUCTURE_MCP_AUTH_OAUTH_TOKEN_SERVICE_IMPL_H_
