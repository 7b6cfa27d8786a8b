#include "infrastructure/mcp/auth/oauth_token_service_impl.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "application/ports/mcp_auth_provider.h"
#include "common/cancellation.h"
#include "common/json_fields.h"
#include "common/json_parse.h"
#include "common/text.h"
#include "infrastructure/http/form_encoding.h"
#include "infrastructure/http/url_origin.h"
#include "infrastructure/mcp/auth/mcp_auth_provider_service.h"
#include "infrastructure/mcp/oauth/oauth_metadata.h"
#include "infrastructure/mcp/oauth/token_endpoint_auth.h"

namespace drov::infrastructure::mcp::auth {
namespace {

using std::chrono::seconds;

constexpr seconds kMargin{60};

// Unix milliseconds of 0001-01-01T00:00:00Z and of the last millisecond of
// 9999: the dates a token's expiry may name.
constexpr int64_t kMinUnixMs = -62135596800000;
constexpr int64_t kMaxUnixMs = 253402300799999;

/// The token response members Drov reads.
struct OAuthTokenResponse {
  std::string access_token;
  std::optional<int32_t> expires_in;
};

OAuthTokenResponse ParseTokenResponse(const std::string& body, const std::string& token_url) {
  try {
    const nlohmann::ordered_json document = common::ParseJsonStrict(body);
    if (!document.is_null()) {
      const common::JsonFields fields(document, "$");
      fields.String("token_type");  // type-checked, not used
      fields.String("scope");
      std::optional<std::string> access_token = fields.String("access_token");
      std::optional<int32_t> expires_in = fields.Int32("expires_in");
      if (access_token) return {*access_token, expires_in};
    }
  } catch (const std::exception& failure) {
    throw OAuthTokenRequestError("The token response of '" + token_url + "' is not valid: " + failure.what());
  }
  throw OAuthTokenRequestError("OAuth token response missing access_token");
}

}  // namespace

std::string OAuthTokenService::FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  return http::FormEncode(fields);
}

std::string OAuthTokenService::GetClientCredentialsToken(const domain::mcp::OAuth2ClientCredentialsConfig& config,
                                                         std::string_view owner_server, std::stop_token stop) const {
  const std::string key = config.client_id_ref + "@" + config.token_url;
  if (std::optional<std::string> cached = cache_.TryGet(key, kMargin)) return *cached;

  // The client secret must not travel in the clear either.
  if (std::optional<http::UrlOrigin> origin = http::ParseUrlOrigin(config.token_url);
      origin && origin->scheme == "http" && !http::IsLoopbackHost(origin->host)) {
    throw application::ports::McpCredentialResolutionError(
        McpAuthProviderService::PlainHttpRefusal(std::string(owner_server), origin->host));
  }

  KeyedLocks::Holder held = locks_.Acquire(key, stop);
  // Another caller may have fetched it while this one waited.
  if (std::optional<std::string> cached = cache_.TryGet(key, kMargin)) return *cached;

  const std::string client_id = resolver_.Resolve(config.client_id_ref, owner_server, stop).value_or("");
  const std::string client_secret = resolver_.Resolve(config.client_secret_ref, owner_server, stop).value_or("");
  redaction_.Register(client_secret);

  http::HttpRequest request;
  request.method = "POST";
  request.url = config.token_url;
  request.headers.Add("Content-Type", "application/x-www-form-urlencoded");
  std::vector<std::pair<std::string, std::string>> fields = {{"grant_type", "client_credentials"}};
  if (ChooseClientAuthMethod(config.token_url, stop) == "client_secret_basic") {
    const std::string authorization = oauth::BasicClientAuthorization(client_id, client_secret);
    redaction_.Register(authorization.substr(6));  // the Base64 text carries the secret readably
    request.headers.Add("Authorization", authorization);
  } else {
    fields.emplace_back("client_id", client_id);
    fields.emplace_back("client_secret", client_secret);
  }
  if (config.scopes && !config.scopes->empty()) fields.emplace_back("scope", common::Join(*config.scopes, " "));
  request.body = FormEncode(fields);
  auto response = http::SendBuffered(http_, request, kMaxResponseBytes, stop);
  if (!response.IsOk()) {
    if (response.Error().kind == http::HttpErrorKind::kCancelled) throw common::OperationCanceledError();
    throw OAuthTokenRequestError("Token request to '" + config.token_url + "' failed: " + response.Error().message);
  }
  const int status = response.Value().status;
  if (status < 200 || status > 299) {
    throw OAuthTokenRequestError("Token request to '" + config.token_url +
                                 "' failed: response status code does not indicate success: " +
                                 std::to_string(status) + oauth::DescribeOAuthErrorBody(response.Value().body) + ".");
  }
  OAuthTokenResponse token = ParseTokenResponse(response.Value().body, config.token_url);
  cache_.Set(key, token.access_token,
             token.expires_in ? std::optional<seconds>(seconds(*token.expires_in)) : std::nullopt);
  return token.access_token;
}

std::string OAuthTokenService::ChooseClientAuthMethod(const std::string& token_url, std::stop_token stop) const {
  for (const std::string& url : oauth::AuthorizationServerMetadataUrls(oauth::UrlOriginText(token_url))) {
    http::HttpRequest request;
    request.url = url;
    request.timeout = kMetadataTimeout;
    request.headers.Add("Accept", "application/json");
    auto response = http::SendBuffered(http_, request, kMaxResponseBytes, stop);
    if (!response.IsOk()) {
      if (response.Error().kind == http::HttpErrorKind::kCancelled) throw common::OperationCanceledError();
      break;  // the server is not there: the token request will say so
    }
    if (response.Value().status != 200) continue;
    if (auto methods = oauth::TokenEndpointAuthMethods(response.Value().body, token_url)) {
      const std::string method = oauth::ChooseTokenEndpointAuthMethod(*methods);
      // A server that lists neither form still gets the secret somehow.
      return method == "client_secret_basic" ? method : "client_secret_post";
    }
  }
  return "client_secret_post";
}

std::optional<std::string> OAuthTokenService::GetDeviceCodeToken(const domain::mcp::OAuth2DeviceCodeConfig& config,
                                                                 std::stop_token) const {
  const std::string key = "device:" + config.client_id + "@" + config.token_url;
  if (std::optional<std::string> cached = cache_.TryGet(key, kMargin)) return *cached;
  const std::map<std::string, DeviceTokenEntry> stored = device_tokens_.Load();
  auto found = stored.find(key);
  if (found == stored.end()) return std::nullopt;
  const int64_t expires_ms = found->second.expires_at_unix_ms;
  if (expires_ms < kMinUnixMs || expires_ms > kMaxUnixMs) {
    throw std::out_of_range("The expiry of the stored device token '" + key +
                            "' (expires_at_unix_ms) is outside the supported range of dates.");
  }
  // Compared in milliseconds: the clock's own unit cannot reach year 9999.
  const int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.UtcNow().time_since_epoch()).count();
  const int64_t left_ms = expires_ms - now_ms;
  if (left_ms <= std::chrono::milliseconds(kMargin).count()) return std::nullopt;
  // No process lives a century; a longer lifetime would only overflow.
  const seconds lifetime = std::min(seconds(left_ms / 1000), seconds(std::chrono::hours(24 * 365 * 100)));
  cache_.Set(key, found->second.access_token, lifetime);
  return found->second.access_token;
}

}  // namespace drov::infrastructure::mcp::auth
