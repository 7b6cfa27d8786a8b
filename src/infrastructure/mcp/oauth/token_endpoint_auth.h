#ifndef DROV_INFRASTRUCTURE_MCP_OAUTH_TOKEN_ENDPOINT_AUTH_H_
#define DROV_INFRASTRUCTURE_MCP_OAUTH_TOKEN_ENDPOINT_AUTH_H_

// How a client with a secret authenticates at a token endpoint, and what an
// endpoint's refusal says: shared by the browser sign-in and the
// client-credentials grant, so both follow one rule.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::mcp::oauth {

/// client_secret_post when offered, else client_secret_basic (also when
/// nothing is listed, RFC 8414's default), else none.
std::string ChooseTokenEndpointAuthMethod(const std::optional<std::vector<std::string>>& supported);

/// The "Authorization" value of client_secret_basic: the id and the secret
/// each form-encoded (RFC 6749 section 2.3.1), joined by ":", in Base64.
std::string BasicClientAuthorization(std::string_view client_id, std::string_view client_secret);

/// ": <error> (<error_description>)" of an OAuth error body, both made safe
/// to show; empty when the body is no such document.
std::string DescribeOAuthErrorBody(std::string_view body);

/// The token_endpoint_auth_methods_supported of authorization-server
/// metadata that names `token_url` as its token endpoint (none when the
/// member is absent); nullopt when the body is no metadata or speaks of
/// another endpoint.
std::optional<std::optional<std::vector<std::string>>> TokenEndpointAuthMethods(std::string_view metadata_body,
                                                                                std::string_view token_url);

}  // namespace drov::infrastructure::mcp::oauth

#endif  // DROV_INFRASTRUCTURE_MCP_OAUTH_TOKEN_ENDPOINT_AUTH_H_
