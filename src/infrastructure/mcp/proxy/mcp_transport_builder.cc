#include "infrastructure/mcp/proxy/mcp_transport_builder.h"

#include <chrono>

#include "infrastructure/http/url_origin.h"
#include "infrastructure/mcp/auth/mcp_auth_provider_service.h"
#include "infrastructure/mcp/http/http_mcp_client.h"
#include "infrastructure/mcp/http/url_reference.h"

namespace drov::infrastructure::mcp::proxy {

namespace dm = domain::mcp;
using domain::rewrite::TokenKind;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

/// Percent-encodes every byte outside RFC 3986's unreserved characters.
std::string EscapeUriData(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

void SetHeader(Headers& headers, const std::string& name, std::string value) {
  for (auto& [existing, old_value] : headers) {
    if (existing == name) {
      old_value = std::move(value);
      return;
    }
  }
  headers.emplace_back(name, std::move(value));
}

}  // namespace

std::unique_ptr<client::IMcpClient> McpSdkBridge::ConnectHttp(const http::HttpClientOptions& options,
                                                              std::stop_token stop, client::Deadline deadline) const {
  return http::HttpMcpClient::Connect(http_(), options, stop, deadline);
}

std::string McpTransportBuilder::StripQuotes(const std::string& value) {
  if (value.size() <= 1) return value;
  const char first = value.front();
  if ((first == '\'' || first == '"') && value.back() == first) return value.substr(1, value.size() - 2);
  return value;
}

McpClientTransport McpTransportBuilder::Build(const dm::McpServerDefinition& definition, std::stop_token stop) const {
  if (definition.transport.kind == dm::McpTransportKind::kStdio) return BuildStdio(definition, stop);
  return BuildHttp(definition, stop);
}

client::StdioClientOptions McpTransportBuilder::BuildStdio(const dm::McpServerDefinition& definition,
                                                           std::stop_token stop) const {
  const std::string endpoint = definition.transport.endpoint.value_or("");
  std::vector<std::string> words;
  for (const auto& token : lexer_.Lex(endpoint)) {
    if (token.kind == TokenKind::Arg) words.push_back(token.value);
    if (token.kind == TokenKind::QuotedArg) words.push_back(StripQuotes(token.value));
  }
  client::StdioClientOptions options;
  options.name = definition.name;
  options.client_version = client_version_;
  if (words.empty()) {
    options.command = endpoint;
  } else {
    options.command = words.front();
    options.arguments.assign(words.begin() + 1, words.end());
  }
  // Only a server with variables of its own needs anything resolved.
  if (!definition.env.empty()) options.environment = auth_().GetAuthContext(definition, stop).environment;
  return options;
}

http::HttpClientOptions McpTransportBuilder::BuildHttp(const dm::McpServerDefinition& definition,
                                                       std::stop_token stop) const {
  return BuildHttp(definition, OAuthToken::kRequired, stop);
}

http::HttpClientOptions McpTransportBuilder::BuildHttp(const dm::McpServerDefinition& definition, OAuthToken oauth,
                                                       std::stop_token stop) const {
  const dm::McpAuthContext context = auth_().GetAuthContext(definition, stop);
  http::HttpClientOptions options;
  options.endpoint = BuildEndpointUri(definition.transport.endpoint.value_or(""), context);
  options.mode = MapTransportMode(definition.transport.kind);
  options.name = definition.name;
  if (definition.connect_timeout) {
    options.connect_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(*definition.connect_timeout);
  }
  options.client_version = client_version_;
  for (const auto& [name, value] : context.headers) options.headers.emplace_back(name, value);
  options.tls = BuildTlsOptions(definition, context);
  if (definition.auth && std::holds_alternative<dm::McpOAuthConfig>(*definition.auth)) {
    // Tokens belong to the endpoint they were issued for: the store is the
    // one of this endpoint, and gives nothing stored for another.
    const std::string endpoint = definition.transport.endpoint.value_or("");
    if (oauth == OAuthToken::kRequired) {
      if (!infrastructure::http::IsSecureOrLoopback(options.endpoint)) {
        // The same rule as every other credential: never in the clear off this machine.
        auto origin = infrastructure::http::ParseUrlOrigin(options.endpoint);
        throw application::ports::McpCredentialResolutionError(
            auth::McpAuthProviderService::PlainHttpRefusal(definition.name,
                                                           origin ? origin->host : endpoint));
      }
      options.bearer_source = oauth_bearer_(definition, endpoint, options.tls, stop);
    } else if (auto tokens = token_stores_().Create(definition.name, endpoint).GetTokens(stop);
               tokens && !tokens->access_token.empty() &&
               infrastructure::http::IsSecureOrLoopback(options.endpoint)) {
      SetHeader(options.headers, "Authorization", "Bearer " + tokens->access_token);
    }
  }
  return options;
}

http::HttpTransportMode McpTransportBuilder::MapTransportMode(dm::McpTransportKind kind) {
  if (kind == dm::McpTransportKind::kHttp) return http::HttpTransportMode::kStreamableHttp;
  if (kind == dm::McpTransportKind::kSse) return http::HttpTransportMode::kSse;
  return http::HttpTransportMode::kAutoDetect;
}

std::string McpTransportBuilder::BuildEndpointUri(const std::string& endpoint, const dm::McpAuthContext& context) {
  if (!infrastructure::http::ParseUrlOrigin(endpoint)) {
    throw client::McpClientError("Not an absolute http or https address: " + http::UrlWithoutQuery(endpoint));
  }
  if (!context.query_parameters || context.query_parameters->empty()) return endpoint;
  std::string added;
  for (const auto& [name, value] : *context.query_parameters) {
    if (!added.empty()) added += '&';
    added += EscapeUriData(name) + "=" + EscapeUriData(value);
  }
  const std::string without_fragment = endpoint.substr(0, endpoint.find('#'));
  const std::size_t query_start = without_fragment.find('?');
  std::string base = without_fragment.substr(0, query_start);
  std::string existing = query_start == std::string::npos ? "" : without_fragment.substr(query_start);
  const std::size_t query_text = existing.find_first_not_of('?');
  existing = query_text == std::string::npos ? "" : existing.substr(query_text);
  // "http://host" has the path "/": the query must follow it.
  if (base.find('/', base.find("://") + 3) == std::string::npos) base += '/';
  return base + "?" + existing + (existing.empty() ? "" : "&") + added;
}

std::shared_ptr<const infrastructure::http::TlsOptions> McpTransportBuilder::BuildTlsOptions(
    const dm::McpServerDefinition& definition, const dm::McpAuthContext& context) {
  const dm::McpTlsConfig tls = definition.tls.value_or(dm::McpTlsConfig{});
  const auto certificate = tls.client_cert_path ? tls.client_cert_path : context.client_certificate_path;
  const auto key = tls.client_key_path ? tls.client_key_path : context.client_key_path;
  if (!certificate && !key && !tls.ca_cert_path) return nullptr;
  return std::make_shared<const infrastructure::http::TlsOptions>(
      infrastructure::http::TlsOptions::Load(tls.ca_cert_path, certificate, key));
}

McpTransportBuilder::ProbeTransport McpTransportBuilder::BuildForProbe(const dm::McpServerDefinition& definition,
                                                                       std::stop_token stop) const {
  if (definition.transport.kind == dm::McpTransportKind::kStdio) return {BuildStdio(definition, stop), nullptr};
  if (definition.auth && std::holds_alternative<dm::McpOAuthConfig>(*definition.auth)) {
    return {BuildHttpForOAuthProbe(definition, stop), nullptr};
  }
  if (definition.auth && std::holds_alternative<dm::NoneAuthConfig>(*definition.auth)) {
    http::HttpClientOptions options = BuildHttp(definition, stop);
    auto capture = std::make_shared<http::WwwAuthenticateCapture>();
    options.on_response = [capture](const infrastructure::http::HttpResponseHead& head) { capture->Observe(head); };
    return {std::move(options), capture};
  }
  return {BuildHttp(definition, stop), nullptr};
}

http::HttpClientOptions McpTransportBuilder::BuildHttpForOAuthProbe(const dm::McpServerDefinition& definition,
                                                                    std::stop_token stop) const {
  return BuildHttp(definition, OAuthToken::kIfStored, stop);
}

std::unique_ptr<client::IMcpClient> McpTransportBuilder::Connect(const McpClientTransport& transport,
                                                                 std::stop_token stop,
                                                                 client::Deadline deadline) const {
  if (const auto* stdio = std::get_if<client::StdioClientOptions>(&transport)) {
    return client::StdioMcpClient::Connect(*stdio, stop, deadline);
  }
  return bridge_.ConnectHttp(std::get<http::HttpClientOptions>(transport), stop, deadline);
}

std::unique_ptr<client::IMcpClient> McpTransportBuilder::Connect(const dm::McpServerDefinition& definition,
                                                                 std::stop_token stop,
                                                                 client::Deadline deadline) const {
  return Connect(Build(definition, stop), stop, deadline);
}

}  // namespace drov::infrastructure::mcp::proxy
