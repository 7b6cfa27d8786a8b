#include "infrastructure/mcp/oauth/oauth_metadata.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "common/json_fields.h"
#include "common/json_parse.h"
#include "common/text.h"
#include "infrastructure/http/url_origin.h"

namespace drov::infrastructure::mcp::oauth {
namespace {

using Json = nlohmann::ordered_json;

struct UrlParts {
  std::string origin;  // scheme://authority
  std::string path;
  std::string query;  // without "?"
};

// Absolute URLs only; CheckOAuthUrl has refused anything odd beforehand.
UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return parts;
  const size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  parts.origin = std::string(url.substr(0, authority_end));
  if (authority_end == std::string_view::npos) return parts;
  std::string_view rest = url.substr(authority_end);
  rest = rest.substr(0, rest.find('#'));
  const size_t question = rest.find('?');
  parts.path = std::string(rest.substr(0, question));
  if (question != std::string_view::npos) parts.query = std::string(rest.substr(question + 1));
  return parts;
}

std::string_view TrimTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

Json ParseObject(std::string_view body, std::string_view what) {
  Json document;
  try {
    document = common::ParseJsonStrict(body);
  } catch (const std::exception&) {
    throw OAuthClientError(std::string(what) + " is not valid JSON.");
  }
  if (!document.is_object()) throw OAuthClientError(std::string(what) + " is not a JSON object.");
  return document;
}

// Runs a member read, turning a shape error into the sign-in's error.
template <typename Read>
auto Member(std::string_view what, Read&& read) {
  try {
    return read();
  } catch (const common::JsonShapeError& failure) {
    throw OAuthClientError(std::string(what) + ": " + failure.what());
  }
}

std::string RequireString(const common::JsonFields& fields, const char* name, std::string_view what) {
  std::optional<std::string> value = Member(what, [&] { return fields.String(name); });
  if (!value || value->empty()) throw OAuthClientError(std::string(what) + " has no \"" + name + "\".");
  return *value;
}

bool IsRefusedUrlCharacter(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' || c == '`';
}

}  // namespace

std::optional<BearerChallenge> ParseBearerChallenge(const std::vector<std::string>& www_authenticate) {
  for (const std::string& header : www_authenticate) {
    size_t i = 0;
    const size_t n = header.size();
    auto skip_space = [&] {
      while (i < n && (header[i] == ' ' || header[i] == '\t' || header[i] == ',')) ++i;
    };
    bool in_bearer = false;
    BearerChallenge challenge;
    while (true) {
      skip_space();
      if (i >= n) break;
      const size_t start = i;
      while (i < n && header[i] != '=' && header[i] != ' ' && header[i] != '\t' && header[i] != ',') ++i;
      std::string token = header.substr(start, i - start);
      size_t look = i;
      while (look < n && (header[look] == ' ' || header[look] == '\t')) ++look;
      if (look < n && header[look] == '=' && !(look + 1 < n && header[look + 1] == '=')) {
        // name=value, the value a token or a quoted string.
        i = look + 1;
        while (i < n && (header[i] == ' ' || header[i] == '\t')) ++i;
        std::string value;
        if (i < n && header[i] == '"') {
          ++i;
          while (i < n && header[i] != '"') {
            if (header[i] == '\\' && i + 1 < n) ++i;
            value += header[i++];
          }
          ++i;
        } else {
          while (i < n && header[i] != ',' && header[i] != ' ' && header[i] != '\t') value += header[i++];
        }
        if (in_bearer) {
          const std::string name = common::ToLowerAscii(token);
          if (name == "resource_metadata") challenge.resource_metadata = value;
          if (name == "scope") challenge.scope = value;
          if (name == "error") challenge.error = value;
        }
        continue;
      }
      // A bare word starts a new challenge (or is a token68 of the current one).
      if (in_bearer) return challenge;
      while (i < n && header[i] == '=') ++i;
      in_bearer = common::EqualsIgnoreCaseAscii(token, "Bearer");
    }
    if (in_bearer) return challenge;
  }
  return std::nullopt;
}

std::optional<std::string> InsufficientScope(const std::vector<std::string>& www_authenticate) {
  const std::optional<BearerChallenge> challenge = ParseBearerChallenge(www_authenticate);
  if (!challenge || challenge->error != "insufficient_scope") return std::nullopt;
  return ScopeUnion({challenge->scope});
}

std::optional<std::string> ScopeUnion(const std::vector<std::optional<std::string>>& lists) {
  std::vector<std::string> seen;
  for (const std::optional<std::string>& list : lists) {
    if (!list) continue;
    // Scopes are separated by spaces (RFC 6749 section 3.3).
    size_t start = 0;
    while (start <= list->size()) {
      const size_t end = std::min(list->find(' ', start), list->size());
      std::string scope = list->substr(start, end - start);
      if (!scope.empty() && std::find(seen.begin(), seen.end(), scope) == seen.end()) seen.push_back(std::move(scope));
      start = end + 1;
    }
  }
  if (seen.empty()) return std::nullopt;
  return common::Join(seen, " ");
}

void CheckOAuthUrl(std::string_view url, std::string_view what) {
  const std::string label = std::string(what) + " URL '" + SanitizeServerText(url) + "'";
  for (unsigned char c : url) {
    if (IsRefusedUrlCharacter(c)) {
      throw OAuthClientError(label + " holds white space, control characters, quotes or brackets.");
    }
  }
  if (!http::ParseUrlOrigin(url)) throw OAuthClientError(label + " is not an absolute http or https URL.");
  if (!http::IsSecureOrLoopback(url)) throw OAuthClientError(label + " is neither https nor loopback http.");
}

std::string UrlOriginText(std::string_view url) { return SplitUrl(url).origin; }

bool ResourceMatchesEndpoint(std::string_view resource, std::string_view endpoint) {
  if (resource == endpoint) return true;
  if (!http::IsSameOrigin(resource, endpoint)) return false;
  const UrlParts r = SplitUrl(resource);
  const UrlParts e = SplitUrl(endpoint);
  const std::string_view prefix = TrimTrailingSlashes(r.path);
  const std::string_view path = e.path;
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

bool SameOAuthResource(std::string_view a, std::string_view b) {
  if (!http::IsSameOrigin(a, b)) return false;
  const UrlParts first = SplitUrl(a);
  const UrlParts second = SplitUrl(b);
  const auto path = [](const UrlParts& parts) -> std::string_view {
    return parts.path.empty() ? "/" : parts.path;
  };
  return path(first) == path(second) && first.query == second.query;
}

ProtectedResourceMetadata ParseProtectedResourceMetadata(std::string_view body, std::string_view endpoint) {
  constexpr std::string_view kWhat = "Protected resource metadata";
  const Json document = ParseObject(body, kWhat);
  const common::JsonFields fields(document, "$");
  ProtectedResourceMetadata metadata;
  metadata.resource = RequireString(fields, "resource", kWhat);
  if (!ResourceMatchesEndpoint(metadata.resource, endpoint)) {
    throw OAuthClientError("Resource URI in metadata '" + SanitizeServerText(metadata.resource) +
                           "' does not match the endpoint '" + std::string(endpoint) + "'.");
  }
  metadata.authorization_servers =
      Member(kWhat, [&] { return fields.StringList("authorization_servers"); }).value_or(std::vector<std::string>{});
  metadata.scopes_supported = Member(kWhat, [&] { return fields.StringList("scopes_supported"); });
  for (const std::string& server : metadata.authorization_servers) CheckOAuthUrl(server, "Authorization server");
  return metadata;
}

AuthorizationServerMetadata ParseAuthorizationServerMetadata(std::string_view body, std::string_view server_url,
                                                             IssuerMatch match) {
  constexpr std::string_view kWhat = "Authorization server metadata";
  const Json document = ParseObject(body, kWhat);
  const common::JsonFields fields(document, "$");
  AuthorizationServerMetadata metadata;
  metadata.issuer = RequireString(fields, "issuer", kWhat);
  const bool matches = match == IssuerMatch::kExact
                           ? TrimTrailingSlashes(metadata.issuer) == TrimTrailingSlashes(server_url)
                           : UrlOriginText(metadata.issuer) == UrlOriginText(server_url);
  if (!matches) {
    throw OAuthClientError("Issuer in metadata '" + SanitizeServerText(metadata.issuer) +
                           "' does not match the authorization server '" + std::string(server_url) + "'.");
  }
  metadata.authorization_endpoint = RequireString(fields, "authorization_endpoint", kWhat);
  metadata.token_endpoint = RequireString(fields, "token_endpoint", kWhat);
  metadata.registration_endpoint = Member(kWhat, [&] { return fields.String("registration_endpoint"); });
  metadata.token_endpoint_auth_methods_supported =
      Member(kWhat, [&] { return fields.StringList("token_endpoint_auth_methods_supported"); });
  metadata.code_challenge_methods_supported =
      Member(kWhat, [&] { return fields.StringList("code_challenge_methods_supported"); })
          .value_or(std::vector<std::string>{});
  CheckOAuthUrl(metadata.authorization_endpoint, "Authorization endpoint");
  CheckOAuthUrl(metadata.token_endpoint, "Token endpoint");
  if (metadata.registration_endpoint) CheckOAuthUrl(*metadata.registration_endpoint, "Registration endpoint");
  bool s256 = false;
  for (const std::string& method : metadata.code_challenge_methods_supported) s256 = s256 || method == "S256";
  if (!s256) {
    throw OAuthClientError("The authorization server '" + std::string(server_url) +
                           "' does not support PKCE with S256.");
  }
  return metadata;
}

AuthorizationServerMetadata DefaultAuthorizationServerMetadata(std::string_view origin) {
  AuthorizationServerMetadata metadata;
  metadata.issuer = std::string(origin);
  metadata.authorization_endpoint = metadata.issuer + "/authorize";
  metadata.token_endpoint = metadata.issuer + "/token";
  metadata.registration_endpoint = metadata.issuer + "/register";
  metadata.code_challenge_methods_supported = {"S256"};
  return metadata;
}

std::vector<std::string> ProtectedResourceMetadataUrls(std::string_view endpoint) {
  const UrlParts parts = SplitUrl(endpoint);
  const std::string base = parts.origin + "/.well-known/oauth-protected-resource";
  const std::string_view path = TrimTrailingSlashes(parts.path);
  if (path.empty()) return {base};
  return {base + std::string(path), base};
}

std::vector<std::string> AuthorizationServerMetadataUrls(std::string_view server_url) {
  const UrlParts parts = SplitUrl(server_url);
  const std::string path(TrimTrailingSlashes(parts.path));
  if (path.empty()) {
    return {parts.origin + "/.well-known/oauth-authorization-server", parts.origin + "/.well-known/openid-configuration"};
  }
  return {parts.origin + "/.well-known/oauth-authorization-server" + path,
          parts.origin + "/.well-known/openid-configuration" + path,
          parts.origin + path + "/.well-known/openid-configuration"};
}

std::string SanitizeServerText(std::string_view text) {
  std::string clean;
  for (size_t i = 0; i < text.size();) {
    const common::DecodedChar decoded = common::DecodeUtf8At(text, i);
    const char32_t cp = decoded.code_point;
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
    if (!control) clean.append(text.substr(i, decoded.length));
    i += decoded.length == 0 ? 1 : decoded.length;
  }
  clean = common::SanitizeUtf8(clean);
  return std::string(common::TruncateUtf16(clean, 200));
}

}  // namespace drov::infrastructure::mcp::oauth
