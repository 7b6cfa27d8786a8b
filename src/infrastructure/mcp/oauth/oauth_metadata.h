#ifndef DROV_INFRASTRUCTURE_MCP_OAUTH_OAUTH_METADATA_H_
#define DROV_INFRASTRUCTURE_MCP_OAUTH_OAUTH_METADATA_H_

// What an MCP server and its authorization server publish about themselves:
// the Bearer challenge of a 401, protected-resource metadata (RFC 9728) and
// authorization-server metadata (RFC 8414), read strictly. Everything here is
// pure text work; the requests are McpOAuthClient's.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::mcp::oauth {

/// A sign-in step failed. The message says which and why; it never holds a
/// code, verifier, token or client secret, and text taken from a server is
/// passed through SanitizeServerText.
class OAuthClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The parameters of a "Bearer" WWW-Authenticate challenge that the sign-in
/// uses.
struct BearerChallenge {
  std::optional<std::string> resource_metadata;
  std::optional<std::string> scope;
  /// The RFC 6750 error code, e.g. "insufficient_scope".
  std::optional<std::string> error;
  friend bool operator==(const BearerChallenge&, const BearerChallenge&) = default;
};

/// Protected-resource metadata of an MCP server.
struct ProtectedResourceMetadata {
  std::string resource;
  std::vector<std::string> authorization_servers;
  std::optional<std::vector<std::string>> scopes_supported;
};

/// Authorization-server metadata, only the members the sign-in uses.
struct AuthorizationServerMetadata {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::optional<std::string> registration_endpoint;
  std::optional<std::vector<std::string>> token_endpoint_auth_methods_supported;
  std::vector<std::string> code_challenge_methods_supported;
};

/// The first "Bearer" challenge among the header values (scheme matched
/// ignoring case; quoted and token parameter values; several challenges in
/// one value); none when there is no Bearer challenge.
std::optional<BearerChallenge> ParseBearerChallenge(const std::vector<std::string>& www_authenticate);

/// The scope a server names in a Bearer challenge with error
/// "insufficient_scope" (RFC 6750 section 3.1): what the refused request
/// needs. None for any other challenge, and for one that names no scope,
/// since a new sign-in could then ask for nothing more.
std::optional<std::string> InsufficientScope(const std::vector<std::string>& www_authenticate);

/// The space-separated scopes of every list, each once, in order of first
/// appearance; none when there are none.
std::optional<std::string> ScopeUnion(const std::vector<std::optional<std::string>>& lists);

/// Refuses (OAuthClientError "<what> URL '<url>' ...") a URL the sign-in may
/// not contact or hand to a browser: not absolute http(s), white space,
/// control characters, quotes, backslash, "<" or ">", or plain http to a
/// host that is not loopback.
void CheckOAuthUrl(std::string_view url, std::string_view what);

/// Parses and checks a protected-resource metadata document: a JSON object
/// with a string "resource" that names `endpoint` or a path prefix of it,
/// and, when present, an array of strings "authorization_servers" and
/// "scopes_supported". Throws OAuthClientError; a resource mismatch reads
/// "Resource URI in metadata '<r>' does not match the endpoint '<e>'.".
ProtectedResourceMetadata ParseProtectedResourceMetadata(std::string_view body, std::string_view endpoint);

/// How an "issuer" must match the authorization server it was fetched for:
/// exactly, or (for a server of the 2025-03-26 protocol revision, whose
/// authorization server is its own origin) on the same origin.
enum class IssuerMatch { kExact, kSameOrigin };

/// Parses and checks authorization-server metadata: "issuer" equal to
/// `server_url` (one trailing "/" aside; or on its origin, as `match`
/// says), the authorization and token endpoints present and passing
/// CheckOAuthUrl (the registration endpoint too, when given), and "S256"
/// among "code_challenge_methods_supported". Throws OAuthClientError.
AuthorizationServerMetadata ParseAuthorizationServerMetadata(std::string_view body, std::string_view server_url,
                                                             IssuerMatch match = IssuerMatch::kExact);

/// What a server of the 2025-03-26 revision that publishes no metadata
/// offers: /authorize, /token and /register at its origin, PKCE with S256.
AuthorizationServerMetadata DefaultAuthorizationServerMetadata(std::string_view origin);

/// Where protected-resource metadata may be: the well-known path with the
/// endpoint's path appended, then at the root.
std::vector<std::string> ProtectedResourceMetadataUrls(std::string_view endpoint);

/// Where authorization-server metadata may be (RFC 8414, then OpenID
/// Connect Discovery, both with the issuer's path inserted after the
/// well-known segment, then the OpenID form with it appended).
std::vector<std::string> AuthorizationServerMetadataUrls(std::string_view server_url);

/// "scheme://authority" of an absolute URL, or empty.
std::string UrlOriginText(std::string_view url);

/// Whether `resource` names `endpoint` or a path prefix of it (same origin;
/// the resource's path, trailing "/" aside, a whole-segment prefix).
bool ResourceMatchesEndpoint(std::string_view resource, std::string_view endpoint);

/// Whether two addresses name the same protected resource, for what a token
/// or a registered client may be used with: the same origin (scheme, host,
/// port) and the same path and query, an empty path being "/"; fragments
/// aside.
bool SameOAuthResource(std::string_view a, std::string_view b);

/// A server's text made safe to show: control characters dropped, cut to
/// 200 characters.
std::string SanitizeServerText(std::string_view text);

}  // namespace drov::infrastructure::mcp::oauth

#endif  // DROV_INFRASTRUCTURE_MCP_OAUTH_OAUTH_METADATA_H_
