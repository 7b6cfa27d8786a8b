#include "infrastructure/mcp/oauth/mcp_oauth_client.h"

#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/cancellation.h"
#include "common/json_fields.h"
#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "infrastructure/http/form_encoding.h"
#include "infrastructure/mcp/oauth/pkce.h"
#include "infrastructure/mcp/oauth/token_endpoint_auth.h"

namespace drov::infrastructure::mcp::oauth {
namespace {

using Json = nlohmann::ordered_json;
using Form = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.OAuth";

// The URL without query and fragment, for messages: a query may carry
// anything.
std::string WithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

}  // namespace

McpOAuthClient::McpOAuthClient(const http::IHttpClient& http, std::string endpoint, McpOAuthClientOptions options)
    : http_(http), endpoint_(std::move(endpoint)), options_(std::move(options)) {
  CheckOAuthUrl(endpoint_, "MCP endpoint");
}

std::string McpOAuthClient::BuildAuthorizationUrl(const std::string& authorization_endpoint,
                                                  const std::string& client_id, const std::string& redirect_uri,
                                                  const std::string& code_challenge, const std::string& state,
                                                  const std::optional<std::string>& scope,
                                                  const std::string& resource) {
  Form query = {{"response_type", "code"},     {"client_id", client_id},
                {"redirect_uri", redirect_uri}, {"code_challenge", code_challenge},
                {"code_challenge_method", "S256"}, {"state", state}};
  if (scope) query.emplace_back("scope", *scope);
  query.emplace_back("resource", resource);
  std::string base = authorization_endpoint.substr(0, authorization_endpoint.find('#'));
  const char joiner = base.find('?') == std::string::npos ? '?' : (base.back() == '?' || base.back() == '&' ? '\0' : '&');
  if (joiner != '\0') base.push_back(joiner);
  return base + http::FormEncode(query);
}

http::HttpResponse McpOAuthClient::Send(http::HttpRequest request, std::stop_token stop) const {
  request.timeout = kRequestTimeout;
  request.redirects = http::RedirectPolicy{};
  request.tls = options_.tls;
  request.headers.Set("Accept", "application/json");
  auto response = http::SendBuffered(http_, request, kMaxResponseBytes, stop);
  if (!response.IsOk()) {
    if (response.Error().kind == http::HttpErrorKind::kCancelled) throw common::OperationCanceledError();
    throw OAuthClientError(request.method + " " + WithoutQuery(request.url) + " failed: " + response.Error().message);
  }
  return std::move(response).Value();
}

void McpOAuthClient::KeepSecret(const std::optional<std::string>& value) const {
  if (value && !value->empty() && options_.register_secret) options_.register_secret(*value);
}

McpOAuthClient::Discovery McpOAuthClient::Discover(const std::optional<BearerChallenge>& challenge,
                                                   std::stop_token stop) {
  Discovery discovery;
  if (challenge && challenge->resource_metadata) {
    CheckOAuthUrl(*challenge->resource_metadata, "Protected resource metadata");
    http::HttpRequest request;
    request.url = *challenge->resource_metadata;
    const http::HttpResponse response = Send(request, stop);
    if (response.status != 200) {
      throw OAuthClientError("Protected resource metadata at '" + WithoutQuery(request.url) + "' answered status " +
                             std::to_string(response.status) + ".");
    }
    discovery.resource = ParseProtectedResourceMetadata(response.body, endpoint_);
  } else {
    for (const std::string& url : ProtectedResourceMetadataUrls(endpoint_)) {
      http::HttpRequest request;
      request.url = url;
      const http::HttpResponse response = Send(request, stop);
      if (response.status != 200) continue;
      discovery.resource = ParseProtectedResourceMetadata(response.body, endpoint_);
      break;
    }
  }
  discovery.authorization_server = discovery.resource && !discovery.resource->authorization_servers.empty()
                                       ? discovery.resource->authorization_servers.front()
                                       : UrlOriginText(endpoint_);
  // Without protected-resource metadata the server speaks the 2025-03-26
  // revision: its origin is the authorization server, whose metadata may
  // name an issuer path of its own, or which has none and serves the
  // default endpoints.
  const bool legacy = !discovery.resource;
  for (const std::string& url : AuthorizationServerMetadataUrls(discovery.authorization_server)) {
    CheckOAuthUrl(url, "Authorization server metadata");
    http::HttpRequest request;
    request.url = url;
    const http::HttpResponse response = Send(request, stop);
    if (response.status != 200) continue;
    discovery.server = ParseAuthorizationServerMetadata(response.body, discovery.authorization_server,
                                                        legacy ? IssuerMatch::kSameOrigin : IssuerMatch::kExact);
    return discovery;
  }
  if (legacy) {
    discovery.server = DefaultAuthorizationServerMetadata(discovery.authorization_server);
    return discovery;
  }
  throw OAuthClientError("No authorization server metadata found for '" +
                         SanitizeServerText(discovery.authorization_server) + "'.");
}

McpOAuthClient::ClientIdentity McpOAuthClient::EnsureClient(const Discovery& discovery, std::stop_token stop) {
  if (client_) return *client_;
  const std::optional<std::vector<std::string>>& supported = discovery.server.token_endpoint_auth_methods_supported;
  if (options_.client_id) {
    KeepSecret(options_.client_secret);
    client_ = ClientIdentity{*options_.client_id, options_.client_secret,
                             options_.client_secret ? ChooseTokenEndpointAuthMethod(supported) : "none"};
    return *client_;
  }
  return Register(discovery, stop);
}

McpOAuthClient::ClientIdentity McpOAuthClient::Register(const Discovery& discovery,
                                                        std::stop_token stop) {
  const std::optional<std::vector<std::string>>& supported =
      discovery.server.token_endpoint_auth_methods_supported;
  if (!discovery.server.registration_endpoint) {
    throw OAuthClientError("The authorization server '" + SanitizeServerText(discovery.authorization_server) +
                           "' offers no dynamic client registration; configure a client id.");
  }
  const std::string method = ChooseTokenEndpointAuthMethod(supported);
  common::JsonWriter body(common::JsonStyle::Compact());
  body.BeginObject();
  body.Member("client_name", "Drov");
  body.Key("redirect_uris").BeginArray().String(options_.redirect_uri).EndArray();
  body.Key("grant_types").BeginArray().String("authorization_code").String("refresh_token").EndArray();
  body.Key("response_types").BeginArray().String("code").EndArray();
  body.Member("token_endpoint_auth_method", method);
  // A native application (RFC 8252): a server that knows the type accepts
  // its loopback redirect on any port, so a later sign-in need not get the
  // same port again.
  body.Member("application_type", "native");
  body.EndObject();
  http::HttpRequest request;
  request.method = "POST";
  request.url = *discovery.server.registration_endpoint;
  request.headers.Set("Content-Type", "application/json");
  request.body = std::move(body).Take();
  const http::HttpResponse response = Send(request, stop);
  if (response.status != 200 && response.status != 201) {
    throw OAuthClientError("Dynamic client registration at '" + WithoutQuery(request.url) + "' failed with status " +
                           std::to_string(response.status) + DescribeOAuthErrorBody(response.body) + ".");
  }
  OAuthRegistration registration;
  std::optional<std::string> issued_method;
  try {
    const Json document = common::ParseJsonStrict(response.body);
    common::JsonFields::RequireObject(document, "$");
    const common::JsonFields fields(document, "$");
    registration.client_id = fields.String("client_id");
    registration.client_secret = fields.String("client_secret");
    issued_method = fields.String("token_endpoint_auth_method");
  } catch (const std::exception& failure) {
    throw OAuthClientError(std::string("The registration response is not valid: ") + failure.what());
  }
  KeepSecret(registration.client_secret);
  if (!registration.client_id || registration.client_id->empty()) {
    throw OAuthClientError("The registration response has no client_id.");
  }
  common::Log(common::LogLevel::kDebug, kLogCategory, "Registered OAuth client " + *registration.client_id);
  if (options_.on_registered) options_.on_registered(registration);
  std::string used_method = issued_method.value_or(method);
  if (!registration.client_secret) used_method = "none";
  client_ = ClientIdentity{*registration.client_id, registration.client_secret, used_method, true};
  return *client_;
}

std::optional<std::string> McpOAuthClient::ChooseScope(const std::optional<BearerChallenge>& challenge,
                                                       const Discovery& discovery) const {
  auto joined = [](const std::vector<std::string>& scopes) -> std::optional<std::string> {
    if (scopes.empty()) return std::nullopt;
    std::string text;
    for (const std::string& scope : scopes) text += (text.empty() ? "" : " ") + scope;
    return text;
  };
  if (options_.scopes && !options_.scopes->empty()) return joined(*options_.scopes);
  if (challenge && challenge->scope && !challenge->scope->empty()) return challenge->scope;
  if (discovery.resource && discovery.resource->scopes_supported) return joined(*discovery.resource->scopes_supported);
  return std::nullopt;
}

OAuthTokenContainer McpOAuthClient::RequestTokens(const Discovery& discovery, const ClientIdentity& client,
                                                  Form form, std::stop_token stop) {
  http::HttpRequest request;
  request.method = "POST";
  request.url = discovery.server.token_endpoint;
  request.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  if (client.auth_method == "client_secret_basic" && client.client_secret) {
    request.headers.Set("Authorization", BasicClientAuthorization(client.client_id, *client.client_secret));
  } else {
    form.emplace_back("client_id", client.client_id);
    if (client.auth_method == "client_secret_post" && client.client_secret) {
      form.emplace_back("client_secret", *client.client_secret);
    }
  }
  request.body = http::FormEncode(form);
  const http::HttpResponse response = Send(request, stop);
  if (response.status != 200) {
    throw OAuthClientError("Token request to '" + WithoutQuery(request.url) + "' failed with status " +
                           std::to_string(response.status) + DescribeOAuthErrorBody(response.body) + ".");
  }
  OAuthTokenContainer tokens;
  try {
    const Json document = common::ParseJsonStrict(response.body);
    common::JsonFields::RequireObject(document, "$");
    const common::JsonFields fields(document, "$");
    std::optional<std::string> access = fields.String("access_token");
    tokens.refresh_token = fields.String("refresh_token");
    KeepSecret(access);
    KeepSecret(tokens.refresh_token);
    if (!access || access->empty()) throw OAuthClientError("The token response has no access_token.");
    tokens.access_token = *access;
    tokens.token_type = fields.String("token_type").value_or("Bearer");
    if (std::optional<int64_t> lifetime = fields.Int64("expires_in")) {
      if (*lifetime < 0 || *lifetime > std::numeric_limits<int32_t>::max()) {
        throw OAuthClientError("The token response's expires_in is out of range.");
      }
      tokens.expires_in = static_cast<int32_t>(*lifetime);
    }
    tokens.scope = fields.String("scope");
  } catch (const OAuthClientError&) {
    throw;
  } catch (const std::exception& failure) {
    throw OAuthClientError(std::string("The token response is not valid: ") + failure.what());
  }
  tokens.obtained_at = common::DateTimeOffset::UtcNow();
  options_.token_cache->StoreTokens(tokens, stop);
  return tokens;
}

std::optional<std::string> McpOAuthClient::RefusedAuthorization(const std::string& url,
                                                                std::stop_token stop) {
  http::HttpRequest request;
  request.url = url;
  const http::HttpResponse response = Send(request, stop);
  if (response.status < 400) return std::nullopt;
  std::string reason = DescribeOAuthErrorBody(response.body);
  if (reason.empty()) {
    // An error page for a person: the OAuth error code it names, if any.
    static constexpr std::string_view kCodes[] = {
        "invalid_redirect_uri", "invalid_client", "unauthorized_client", "invalid_request",
        "invalid_scope",        "invalid_target", "access_denied"};
    for (std::string_view code : kCodes) {
      if (response.body.find(code) != std::string::npos) {
        reason = ": " + std::string(code);
        break;
      }
    }
  }
  return " (HTTP " + std::to_string(response.status) + reason + ")";
}

OAuthTokenContainer McpOAuthClient::Authorize(const std::optional<BearerChallenge>& challenge, std::stop_token stop,
                                              const std::optional<std::string>& scope) {
  if (!options_.authorization_redirect) {
    throw OAuthSignInRequired("No valid OAuth token is stored and this connection cannot sign in.");
  }
  discovery_ = Discover(challenge, stop);
  ClientIdentity client = EnsureClient(*discovery_, stop);
  const std::string verifier = CreateRandomToken();
  const std::string state = CreateRandomToken();
  const std::optional<std::string> asked = scope ? scope : ChooseScope(challenge, *discovery_);
  auto authorization_url = [&] {
    std::string url = BuildAuthorizationUrl(discovery_->server.authorization_endpoint,
                                            client.client_id, options_.redirect_uri,
                                            CodeChallengeS256(verifier), state, asked, endpoint_);
    CheckOAuthUrl(url, "Authorization");
    return url;
  };
  std::string url = authorization_url();
  // A redirect the server does not know would leave the user at its error
  // page and Drov waiting for a redirect that never comes: ask first.
  if (!client.registered_here && options_.registered_redirect_uri != options_.redirect_uri) {
    if (std::optional<std::string> refusal = RefusedAuthorization(url, stop)) {
      if (!options_.client_reregistrable) {
        throw OAuthClientError(
            "The authorization server refused the authorization request of client '" +
            SanitizeServerText(client.client_id) + "' with the redirect URI " +
            options_.redirect_uri + *refusal + ".");
      }
      common::Log(common::LogLevel::kDebug, kLogCategory,
                  "The authorization server refused the redirect URI" + *refusal +
                      "; registering a new client.");
      client = Register(*discovery_, stop);
      url = authorization_url();
    }
  }
  const std::optional<std::string> code = options_.authorization_redirect(url, options_.redirect_uri, stop);
  common::ThrowIfCancellationRequested(stop);
  if (!code || code->empty()) throw OAuthClientError("No authorization code was received.");
  return RequestTokens(*discovery_, client,
                       {{"grant_type", "authorization_code"},
                        {"code", *code},
                        {"redirect_uri", options_.redirect_uri},
                        {"code_verifier", verifier},
                        {"resource", endpoint_}},
                       stop);
}

OAuthTokenContainer McpOAuthClient::StepUp(const std::string& required_scope, std::stop_token stop) {
  std::lock_guard lock(mutex_);
  std::vector<std::optional<std::string>> scopes;
  if (options_.scopes) scopes.insert(scopes.end(), options_.scopes->begin(), options_.scopes->end());
  if (std::optional<OAuthTokenContainer> stored = options_.token_cache->GetTokens(stop)) scopes.push_back(stored->scope);
  scopes.push_back(required_scope);
  return Authorize(std::nullopt, stop, ScopeUnion(scopes));
}

std::optional<OAuthTokenContainer> McpOAuthClient::TryRefresh(const std::string& refresh_token,
                                                              const std::optional<BearerChallenge>& challenge,
                                                              std::stop_token stop) {
  // A refresh token belongs to the client it was issued to; without a known
  // client id there is nothing to refresh with.
  if (!options_.client_id && !client_) return std::nullopt;
  if (refused_refresh_token_ == refresh_token) return std::nullopt;
  try {
    if (!discovery_) discovery_ = Discover(challenge, stop);
    const ClientIdentity client = EnsureClient(*discovery_, stop);
    OAuthTokenContainer tokens = RequestTokens(
        *discovery_, client, {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}, {"resource", endpoint_}},
        stop);
    if (!tokens.refresh_token) {
      // The server kept the refresh token (RFC 6749 section 6): so do we.
      tokens.refresh_token = refresh_token;
      options_.token_cache->StoreTokens(tokens, stop);
    }
    return tokens;
  } catch (const OAuthClientError& failure) {
    common::Log(common::LogLevel::kDebug, kLogCategory, std::string("Token refresh failed: ") + failure.what());
    refused_refresh_token_ = refresh_token;
    return std::nullopt;
  }
}

std::optional<std::string> McpOAuthClient::CurrentAccessToken(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  if (std::optional<OAuthTokenContainer> tokens = options_.token_cache->GetTokens(stop)) {
    return tokens->access_token;
  }
  if (std::optional<std::string> refresh = options_.token_cache->GetRefreshToken(stop)) {
    if (std::optional<OAuthTokenContainer> tokens = TryRefresh(*refresh, std::nullopt, stop)) {
      return tokens->access_token;
    }
  }
  return std::nullopt;
}

std::string McpOAuthClient::HandleUnauthorized(const std::vector<std::string>& www_authenticate,
                                               std::stop_token stop) {
  std::lock_guard lock(mutex_);
  const std::optional<BearerChallenge> challenge = ParseBearerChallenge(www_authenticate);
  if (std::optional<std::string> refresh = options_.token_cache->GetRefreshToken(stop)) {
    if (std::optional<OAuthTokenContainer> tokens = TryRefresh(*refresh, challenge, stop)) {
      return tokens->access_token;
    }
  }
  return Authorize(challenge, stop).access_token;
}

}  // namespace drov::infrastructure::mcp::oauth
