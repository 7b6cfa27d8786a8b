#include "cli/commands/mcp_add_documents.h"

#include <utility>

#include "cli/commands/mcp_command_kit.h"
#include "common/text.h"

namespace drov::cli::commands {

namespace dm = domain::mcp;

std::string NormalizeTransportForOutput(const std::string& transport) {
  const std::string lowered = common::ToLowerInvariant(transport);
  if (lowered == "streamablehttp") return "streamableHttp";
  if (lowered == "httpautodetect" || lowered == "http") return "httpAutoDetect";
  if (lowered == "sse") return "sse";
  return transport;
}

json::McpAddAuthDryRunJson BuildAuthDryRunJson(const std::string& auth_type, const dm::McpServerAddAuthOptions& a) {
  json::McpAddAuthDryRunJson out;
  dm::McpServerAddAuthOptions& m = out.members;
  const std::string mode = common::ToLowerInvariant(auth_type);
  if (mode == "bearer") {
    out.type = "bearer";
    m.token_ref = a.token_ref;
  } else if (mode == "apikey") {
    out.type = "apiKey";
    m.header_name = a.header_name;
    m.value_ref = a.value_ref;
    m.in_query_string = a.in_query_string;
  } else if (mode == "basic") {
    out.type = "basic";
    m.username_ref = a.username_ref;
    m.password_ref = a.password_ref;
  } else if (mode == "oauth2clientcredentials") {
    out.type = "oauth2ClientCredentials";
    m.token_url = a.token_url;
    m.client_id_ref = a.client_id_ref;
    m.client_secret_ref = a.client_secret_ref;
    m.scopes = a.scopes;
  } else if (mode == "oauth2devicecode") {
    out.type = "oauth2DeviceCode";
    m.token_url = a.token_url;
    m.scopes = a.scopes;
    m.auth_url = a.auth_url;
    m.client_id = a.client_id;
  } else if (mode == "mtls") {
    out.type = "mtls";
    m.client_cert_ref = a.client_cert_ref;
    m.client_key_ref = a.client_key_ref;
  } else {
    out.type = "none";
  }
  return out;
}

json::McpAddDryRunJson BuildDryRunJson(const dm::McpServerAddRequest& request) {
  json::McpAddDryRunJson out;
  out.name = request.name;
  out.transport = NormalizeTransportForOutput(request.transport);
  out.endpoint = request.endpoint;
  out.auth = BuildAuthDryRunJson(request.auth_type, request.auth);
  out.tls = request.tls;
  out.connect_timeout_seconds = request.connect_timeout_seconds;
  out.request_timeout_seconds = request.request_timeout_seconds;
  return out;
}

namespace mcp_add {

void WriteJson(const json::McpAddResultJson& document) {
  mcp_kit::WriteOut(json::McpDryRunJsonContext::Serialize(document));
}

json::McpAddResultJson Failure(std::optional<std::string> error) {
  json::McpAddResultJson document;
  document.error = std::move(error);
  return document;
}

json::McpAddResultJson Added(const AddValues& v, std::string auth) {
  json::McpAddResultJson document;
  document.success = true;
  document.name = v.name.value_or("");
  document.transport = NormalizeTransportForOutput(v.transport.value_or(""));
  document.endpoint = v.endpoint.value_or("");
  document.auth = std::move(auth);
  return document;
}


}  // namespace mcp_add
}  // namespace drov::cli::commands
