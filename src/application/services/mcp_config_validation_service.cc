#include "application/services/mcp_config_validation_service.h"

#include <cstdio>

#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "common/absolute_uri.h"
#include "common/text.h"

namespace drov::application::services {
namespace {

namespace dm = domain::mcp;
using Errors = McpConfigValidationService::Errors;

constexpr const char* kValidAuthTypes =
    " Valid values: none, bearer, apikey, basic, oauth2clientcredentials, oauth2devicecode, mtls.";

/// True when `name` is valid UTF-8 that prints as one line as written: no
/// control character (C0, DEL, C1), no line or paragraph separator and no
/// bidirectional embedding, override or isolate control, which would make a
/// terminal show other text than the bytes hold.
bool IsUnprintable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

bool IsPrintableName(std::string_view name) {
  if (!common::IsValidUtf8(name)) return false;
  for (const common::DecodedChar& c : common::Utf8Chars(name)) {
    if (IsUnprintable(c.code_point)) return false;
  }
  return true;
}

bool IsBlank(const std::optional<std::string>& text) { return !text || common::IsNullOrWhiteSpace(*text); }

/// Case-insensitive ordering for the set of seen names.
struct IgnoreCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return common::CompareOrdinal(common::ToUpperInvariant(a), common::ToUpperInvariant(b)) < 0;
  }
};

void CheckNames(const std::vector<dm::McpServerDefinition>& definitions, Errors& errors) {
  std::set<std::string, IgnoreCaseLess> seen;
  for (const dm::McpServerDefinition& d : definitions) {
    if (common::IsNullOrWhiteSpace(d.name)) {
      errors.push_back({d.name, "Name", "Server name must not be empty."});
    } else if (!IsPrintableName(d.name)) {
      errors.push_back({d.name, "Name", "Server name must be printable text without control characters."});
    } else if (!seen.insert(d.name).second) {
      errors.push_back({d.name, "Name", "Duplicate server name '" + d.name + "'."});
    }
  }
}

void CheckTransport(const dm::McpServerDefinition& d, Errors& errors) {
  const dm::McpTransportKind kind = d.transport.kind;
  const std::optional<std::string>& endpoint = d.transport.endpoint;
  if (kind == dm::McpTransportKind::kUnknown) {
    errors.push_back({d.name, "Transport.Kind",
                      "Unknown transport type. Valid values: stdio, streamableHttp, sse, httpAutoDetect."});
  } else if (kind == dm::McpTransportKind::kStdio) {
    if (IsBlank(endpoint)) {
      errors.push_back({d.name, "Transport.Endpoint",
                        "Stdio transport requires an Endpoint containing the command to execute."});
    }
  } else if (IsBlank(endpoint)) {
    errors.push_back({d.name, "Transport.Endpoint",
                      std::string(dm::McpTransportKindName(kind)) + " transport requires an Endpoint."});
  } else if (!common::IsAbsoluteUri(*endpoint)) {
    errors.push_back({d.name, "Transport.Endpoint", "Endpoint '" + *endpoint + "' is not a valid absolute URI."});
  }
}

void CheckAuth(const dm::McpServerDefinition& d, Errors& errors) {
  if (!d.auth) return;
  auto require = [&](const std::string& value, const char* field, const char* message) {
    if (common::IsNullOrWhiteSpace(value)) errors.push_back({d.name, field, message});
  };
  auto require_optional = [&](const std::optional<std::string>& value, const char* field, const char* message) {
    if (IsBlank(value)) errors.push_back({d.name, field, message});
  };
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, dm::BearerAuthConfig>) {
          require(c.token_ref, "Auth.TokenRef", "Bearer auth requires TokenRef.");
        } else if constexpr (std::is_same_v<T, dm::ApiKeyAuthConfig>) {
          require(c.header_name, "Auth.HeaderName", "ApiKey auth requires HeaderName.");
          require(c.value_ref, "Auth.ValueRef", "ApiKey auth requires ValueRef.");
        } else if constexpr (std::is_same_v<T, dm::BasicAuthConfig>) {
          require(c.username_ref, "Auth.UsernameRef", "Basic auth requires UsernameRef.");
          require(c.password_ref, "Auth.PasswordRef", "Basic auth requires PasswordRef.");
        } else if constexpr (std::is_same_v<T, dm::OAuth2ClientCredentialsConfig>) {
          require(c.token_url, "Auth.TokenUrl", "OAuth2ClientCredentials requires TokenUrl.");
          require(c.client_id_ref, "Auth.ClientIdRef", "OAuth2ClientCredentials requires ClientIdRef.");
          require(c.client_secret_ref, "Auth.ClientSecretRef", "OAuth2ClientCredentials requires ClientSecretRef.");
        } else if constexpr (std::is_same_v<T, dm::OAuth2DeviceCodeConfig>) {
          require(c.auth_url, "Auth.AuthUrl", "OAuth2DeviceCode requires AuthUrl.");
          require(c.token_url, "Auth.TokenUrl", "OAuth2DeviceCode requires TokenUrl.");
          require(c.client_id, "Auth.ClientId", "OAuth2DeviceCode requires ClientId.");
        } else if constexpr (std::is_same_v<T, dm::MtlsConfig>) {
          require_optional(c.client_cert_ref, "Auth.ClientCertRef", "mTLS requires ClientCertRef.");
          require_optional(c.client_key_ref, "Auth.ClientKeyRef", "mTLS requires ClientKeyRef.");
        } else if constexpr (std::is_same_v<T, dm::UnknownAuthConfig>) {
          errors.push_back({d.name, "Auth.Type",
                            common::IsNullOrWhiteSpace(c.type)
                                ? std::string("Auth.Type is required when an auth block is present.") + kValidAuthTypes
                                : "Unknown auth type '" + c.type + "'." + kValidAuthTypes});
        }
        // None and McpOAuth need nothing.
      },
      *d.auth);
}

void CheckTimeouts(const dm::McpServerDefinition& d, Errors& errors) {
  // "Not longer than zero": a positive fraction of a second passes.
  if (d.connect_timeout && d.connect_timeout->count() <= 0) {
    errors.push_back({d.name, "ConnectTimeout", "ConnectTimeout must be a positive duration."});
  }
  if (d.request_timeout && d.request_timeout->count() <= 0) {
    errors.push_back({d.name, "RequestTimeout", "RequestTimeout must be a positive duration."});
  }
}

void CheckTls(const dm::McpServerDefinition& d, Errors& errors) {
  if (!d.tls) return;
  const bool no_ca = IsBlank(d.tls->ca_cert_path);
  const bool no_cert = IsBlank(d.tls->client_cert_path);
  const bool no_key = IsBlank(d.tls->client_key_path);
  if (no_ca && no_cert && no_key) return;
  if (d.transport.kind == dm::McpTransportKind::kStdio) {
    errors.push_back({d.name, "Tls", "TLS options are not valid for stdio transport."});
  } else if (no_cert != no_key) {
    errors.push_back({d.name, "Tls.ClientCert", "TLS ClientCertPath and ClientKeyPath must be supplied together."});
  }
}

}  // namespace

common::Result<common::Unit, Errors> McpConfigValidationService::Validate(
    const std::vector<dm::McpServerDefinition>& definitions) const {
  Errors errors;
  CheckNames(definitions, errors);
  for (const dm::McpServerDefinition& d : definitions) {
    CheckTransport(d, errors);
    CheckAuth(d, errors);
    CheckTimeouts(d, errors);
  }
  for (const dm::McpServerDefinition& d : definitions) CheckTls(d, errors);
  if (errors.empty()) return common::Result<common::Unit, Errors>::Ok({});
  return common::Result<common::Unit, Errors>::Fail(std::move(errors));
}

std::string McpConfigValidationService::ShownName(std::string_view name) {
  std::string shown;
  for (const common::DecodedChar& c : common::Utf8Chars(name)) {
    char escape[16];
    if (!c.valid) {
      for (size_t i = 0; i < c.length; ++i) {
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(name[c.offset + i]));
        shown += escape;
      }
    } else if (IsUnprintable(c.code_point)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c.code_point));
      shown += escape;
    } else {
      shown.append(name.substr(c.offset, c.length));
    }
  }
  return shown;
}

}  // namespace drov::application::services
