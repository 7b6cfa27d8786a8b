#include "application/services/mcp_server_config_service.h"

#include <chrono>
#include <utility>

#include "common/text.h"

namespace drov::application::services {

namespace dm = domain::mcp;
using Errors = std::vector<std::string>;

namespace {

bool IsBlank(const std::optional<std::string>& value) { return !value || common::IsNullOrWhiteSpace(*value); }

bool HasResolverPrefix(const std::string& reference) {
  for (const char* prefix : {"env:", "file:", "drov:dcr:"}) {
    if (common::StartsWithIgnoreCase(reference, prefix)) return true;
  }
  return false;
}

Errors CheckOptions(const dm::McpServerAddRequest& request) {
  Errors errors;
  if (request.connect_timeout_seconds && *request.connect_timeout_seconds <= 0) {
    errors.push_back("InvalidOption: --connect-timeout-seconds must be a positive integer.");
  }
  if (request.request_timeout_seconds && *request.request_timeout_seconds <= 0) {
    errors.push_back("InvalidOption: --request-timeout-seconds must be a positive integer.");
  }
  const dm::McpServerAddAuthOptions& auth = request.auth;
  const std::pair<const std::optional<std::string>*, const char*> references[] = {
      {&auth.token_ref, "--token-ref"},         {&auth.value_ref, "--value-ref"},
      {&auth.username_ref, "--username-ref"},   {&auth.password_ref, "--password-ref"},
      {&auth.client_id_ref, "--client-id-ref"}, {&auth.client_secret_ref, "--client-secret-ref"},
      {&auth.client_cert_ref, "--client-cert-ref"}, {&auth.client_key_ref, "--client-key-ref"},
  };
  for (const auto& [value, option] : references) {
    if (!IsBlank(*value) && !HasResolverPrefix(**value)) {
      errors.push_back(std::string("InvalidSecretRef: ") + option +
                       " must use an explicit resolver prefix such as env: or file:.");
    }
  }
  const std::string type = common::ToLowerInvariant(request.auth_type);
  auto require = [&](const std::optional<std::string>& value, const char* option, const char* mode) {
    if (IsBlank(value)) {
      errors.push_back(std::string("MissingOption: ") + option + " is required for " + mode + " auth.");
    }
  };
  if (type == "bearer") {
    require(auth.token_ref, "--token-ref", "bearer");
  } else if (type == "apikey") {
    require(auth.header_name, "--header-name", "apiKey");
    require(auth.value_ref, "--value-ref", "apiKey");
  } else if (type == "basic") {
    require(auth.username_ref, "--username-ref", "basic");
    require(auth.password_ref, "--password-ref", "basic");
  } else if (type == "oauth2clientcredentials") {
    require(auth.token_url, "--token-url", "oauth2ClientCredentials");
    require(auth.client_id_ref, "--client-id-ref", "oauth2ClientCredentials");
    require(auth.client_secret_ref, "--client-secret-ref", "oauth2ClientCredentials");
  } else if (type == "oauth2devicecode") {
    require(auth.auth_url, "--auth-url", "oauth2DeviceCode");
    require(auth.token_url, "--token-url", "oauth2DeviceCode");
    require(auth.client_id, "--client-id", "oauth2DeviceCode");
  } else if (type == "mtls") {
    require(auth.client_cert_ref, "--client-cert-ref", "mtls");
    require(auth.client_key_ref, "--client-key-ref", "mtls");
  }
  return errors;
}

dm::McpServerAddResult Failed(Errors errors, std::optional<dm::McpServerDefinition> server = std::nullopt,
                              std::optional<dm::McpServerProbeResult> probe = std::nullopt) {
  return {false, std::move(server), std::move(errors), std::move(probe)};
}

const char* ProbeErrorPrefix(dm::McpServerProbeStatus status) {
  switch (status) {
    case dm::McpServerProbeStatus::kAuthRequired:
      return "AuthRequired: ";
    case dm::McpServerProbeStatus::kInvalidConfig:
      return "InvalidConfig: ";
    case dm::McpServerProbeStatus::kTimeout:
      return "Timeout: ";
    case dm::McpServerProbeStatus::kConnectionFailed:
      return "ConnectionFailed: ";
    default:
      return "ProbeFailed: ";
  }
}

}  // namespace

dm::McpServerDefinition McpServerConfigService::MapToDefinition(const dm::McpServerAddRequest& request) {
  dm::McpServerDefinition definition;
  definition.name = request.name;
  const std::string transport = common::ToLowerInvariant(request.transport);
  dm::McpTransportKind kind = dm::McpTransportKind::kUnknown;
  if (transport == "stdio") kind = dm::McpTransportKind::kStdio;
  if (transport == "streamablehttp") kind = dm::McpTransportKind::kHttp;
  if (transport == "sse") kind = dm::McpTransportKind::kSse;
  if (transport == "http" || transport == "httpautodetect") kind = dm::McpTransportKind::kHttpAutoDetect;
  definition.transport = {kind, request.endpoint};

  const dm::McpServerAddAuthOptions& a = request.auth;
  const std::string type = common::ToLowerInvariant(request.auth_type);
  auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
  if (type == "none") {
    definition.auth = dm::NoneAuthConfig{};
  } else if (type == "bearer") {
    definition.auth = dm::BearerAuthConfig{text(a.token_ref)};
  } else if (type == "apikey") {
    definition.auth = dm::ApiKeyAuthConfig{text(a.header_name), text(a.value_ref), a.in_query_string.value_or(false)};
  } else if (type == "basic") {
    definition.auth = dm::BasicAuthConfig{text(a.username_ref), text(a.password_ref)};
  } else if (type == "oauth2clientcredentials") {
    definition.auth =
        dm::OAuth2ClientCredentialsConfig{text(a.token_url), text(a.client_id_ref), text(a.client_secret_ref), a.scopes};
  } else if (type == "oauth2devicecode") {
    definition.auth = dm::OAuth2DeviceCodeConfig{text(a.auth_url), text(a.token_url), text(a.client_id), a.scopes};
  } else if (type == "mtls") {
    definition.auth = dm::MtlsConfig{a.client_cert_ref, a.client_key_ref};
  } else if (type == "mcpoauth") {
    definition.auth = dm::McpOAuthConfig{a.client_id, a.client_secret_ref, a.scopes};
  } else {
    definition.auth = dm::UnknownAuthConfig{request.auth_type};
  }
  if (request.tls && (request.tls->ca_cert_path || request.tls->client_cert_path || request.tls->client_key_path)) {
    definition.tls = dm::McpTlsConfig{request.tls->ca_cert_path, request.tls->client_cert_path,
                                      request.tls->client_key_path};
  }
  if (request.connect_timeout_seconds) definition.connect_timeout = std::chrono::seconds(*request.connect_timeout_seconds);
  if (request.request_timeout_seconds) definition.request_timeout = std::chrono::seconds(*request.request_timeout_seconds);
  return definition;
}

dm::McpServerAddResult McpServerConfigService::Add(const dm::McpServerAddRequest& request, std::stop_token stop) const {
  if (Errors errors = CheckOptions(request); !errors.empty()) return Failed(std::move(errors));

  // Held from the read to the write: a concurrent add waits instead of
  // writing a list that lacks this server (or this one lacking its).
  std::unique_ptr<ports::McpServerConfigEditLock> lock = writer_.LockForEdit(stop);
  auto read = reader_.ReadEditable(stop);
  if (!read.IsOk()) return Failed({"InvalidConfig: " + read.Error().message});
  const std::vector<dm::McpServerDefinition>& configured = read.Value();
  bool clash = false;
  for (const auto& existing : configured) clash = clash || common::EqualsIgnoreCase(existing.name, request.name);
  if (clash && !request.replace) {
    return Failed({"DuplicateServer: MCP server '" + request.name + "' already exists. Use --replace to overwrite it."});
  }

  dm::McpServerDefinition definition = MapToDefinition(request);
  std::vector<dm::McpServerDefinition> servers;
  for (const auto& existing : configured) {
    if (!(request.replace && common::EqualsIgnoreCase(existing.name, request.name))) servers.push_back(existing);
  }
  servers.push_back(definition);
  if (auto valid = validator_.Validate(servers); !valid.IsOk()) {
    Errors errors;
    for (const auto& error : valid.Error()) {
      errors.push_back("InvalidConfig: " + McpConfigValidationService::ShownName(error.server_name) + " " + error.field +
                       ": " + error.message);
    }
    return Failed(std::move(errors));
  }

  if (request.dry_run && !request.force_probe_in_dry_run) return {true, definition, {}, std::nullopt};
  const bool remote = definition.transport.kind == dm::McpTransportKind::kHttp ||
                      definition.transport.kind == dm::McpTransportKind::kSse ||
                      definition.transport.kind == dm::McpTransportKind::kHttpAutoDetect;
  std::optional<dm::McpServerProbeResult> probe;
  if (remote && !request.skip_probe) {
    probe = probe_.Probe(definition, stop);
    if (probe->status != dm::McpServerProbeStatus::kReachable) {
      return Failed({ProbeErrorPrefix(probe->status) + probe->message}, definition, probe);
    }
  }
  if (request.dry_run) return {true, definition, {}, probe};
  if (auto written = writer_.Write(servers, stop); !written.IsOk()) {
    return Failed({"InvalidConfig: " + written.Error().message}, std::nullopt, probe);
  }
  return {true, definition, {}, probe};
}

}  // namespace drov::application::services
