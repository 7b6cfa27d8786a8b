#include "cli/commands/mcp_add_options.h"

#include <cstddef>
#include <string>
#include <utility>

#include "cli/commands/mcp_command_kit.h"
#include "common/text.h"

namespace drov::cli::commands {

std::string NormalizeReferencePrefix(const std::string& reference) {
  for (std::string_view prefix : {"env:", "file:", "drov:dcr:"}) {
    if (common::StartsWithIgnoreCase(reference, prefix)) {
      return std::string(prefix) + reference.substr(prefix.size());
    }
  }
  return reference;
}

std::optional<std::vector<std::string>> SplitScopes(const std::optional<std::string>& text) {
  if (mcp_add::Blank(text)) return std::nullopt;
  std::vector<std::string> scopes;
  std::size_t start = 0;
  while (start <= text->size()) {
    std::size_t comma = text->find(',', start);
    if (comma == std::string::npos) comma = text->size();
    std::string_view piece = common::Trim(std::string_view(*text).substr(start, comma - start));
    if (!piece.empty()) scopes.emplace_back(piece);
    start = comma + 1;
  }
  return scopes;
}

namespace mcp_add {
namespace {

namespace dm = domain::mcp;

std::optional<std::string> Present(const std::optional<std::string>& value) {
  return Blank(value) ? std::nullopt : value;
}

std::optional<int32_t> IntValue(const ParseResult& parsed, const std::string& option) {
  std::optional<std::string> text = parsed.Value(option);
  if (!text) return std::nullopt;
  return static_cast<int32_t>(std::stol(*text));
}

Option IntOption(std::string name, std::string description) {
  Option option = mcp_kit::TextOption(std::move(name), std::move(description), "seconds");
  option.int32_value = true;
  return option;
}

}  // namespace

bool Blank(const std::optional<std::string>& value) { return !value || common::IsNullOrWhiteSpace(*value); }

bool Is(const std::optional<std::string>& value, std::string_view expected) {
  return value && common::EqualsIgnoreCase(*value, expected);
}

std::optional<std::string> Reference(const std::optional<std::string>& value) {
  return value ? std::optional<std::string>(NormalizeReferencePrefix(*value)) : std::nullopt;
}

void DeclareOptions(Command& add) {
  add.AddArgument(Argument{"name", "Upstream server name.", 0, 1});
  auto text = [&](const char* name, const char* description) {
    add.AddOption(mcp_kit::TextOption(name, description, "value"));
  };
  auto flag = [&](const char* name, const char* description) { add.AddOption(mcp_kit::FlagOption(name, description)); };
  text("--transport", "Transport: stdio | streamableHttp | sse | httpAutoDetect.");
  text("--endpoint", "Command (stdio) or URL (remote transports).");
  text("--auth",
       "Auth mode: none | bearer | apiKey | basic | oauth2ClientCredentials | oauth2DeviceCode | mtls | mcpOAuth.");
  text("--token-ref", "Secret reference for bearer token.");
  text("--header-name", "Header name for apiKey auth.");
  text("--value-ref", "Secret reference for apiKey value.");
  flag("--in-query-string", "Send apiKey in query string instead of header.");
  text("--username-ref", "Secret reference for basic auth username.");
  text("--password-ref", "Secret reference for basic auth password.");
  text("--token-url", "Token URL for OAuth2 flows.");
  text("--client-id-ref", "Secret reference for OAuth2 client ID.");
  text("--client-secret-ref", "Secret reference for OAuth2 client secret.");
  text("--scopes", "Comma-separated OAuth2 scopes.");
  text("--auth-url", "Authorization URL for OAuth2 device-code flow.");
  text("--client-id", "Client ID for OAuth2 device-code flow.");
  text("--client-cert-ref", "Secret reference for mTLS client certificate.");
  text("--client-key-ref", "Secret reference for mTLS client key.");
  text("--ca-cert-path", "Path to CA certificate for TLS.");
  text("--client-cert-path", "Path to TLS client certificate.");
  text("--client-key-path", "Path to TLS client key.");
  add.AddOption(IntOption("--connect-timeout-seconds", "Connection timeout in seconds."));
  add.AddOption(IntOption("--request-timeout-seconds", "Request timeout in seconds."));
  flag("--replace", "Replace an existing server with the same name.");
  flag("--dry-run", "Validate and print generated config without writing.");
  flag("--login", "After adding, start OAuth2 device-code login.");
  flag("--interactive", "Prompt for all values interactively.");
  flag("--no-probe", "Skip the default remote-server reachability check before writing config.");
  flag("--no-browser", "For MCP OAuth: display auth URL instead of opening browser.");
  flag("--non-interactive", "Fail with exit code 4 if interactive OAuth or prompts are required.");
  flag("--json", "Output result as JSON.");
}

AddValues ReadOptions(const ParseResult& parsed) {
  AddValues v;
  const auto& names = parsed.Arguments("name");
  if (!names.empty()) v.name = names.front();
  v.transport = parsed.Value("--transport");
  v.endpoint = parsed.Value("--endpoint");
  v.auth = parsed.Value("--auth");
  v.token_ref = parsed.Value("--token-ref");
  v.header_name = parsed.Value("--header-name");
  v.value_ref = parsed.Value("--value-ref");
  v.in_query_string = parsed.Has("--in-query-string");
  v.username_ref = parsed.Value("--username-ref");
  v.password_ref = parsed.Value("--password-ref");
  v.token_url = parsed.Value("--token-url");
  v.client_id_ref = parsed.Value("--client-id-ref");
  v.client_secret_ref = parsed.Value("--client-secret-ref");
  v.scopes = parsed.Value("--scopes");
  v.auth_url = parsed.Value("--auth-url");
  v.client_id = parsed.Value("--client-id");
  v.client_cert_ref = parsed.Value("--client-cert-ref");
  v.client_key_ref = parsed.Value("--client-key-ref");
  v.ca_cert_path = parsed.Value("--ca-cert-path");
  v.client_cert_path = parsed.Value("--client-cert-path");
  v.client_key_path = parsed.Value("--client-key-path");
  v.connect_timeout = IntValue(parsed, "--connect-timeout-seconds");
  v.request_timeout = IntValue(parsed, "--request-timeout-seconds");
  v.replace = parsed.Has("--replace");
  v.dry_run = parsed.Has("--dry-run");
  v.login = parsed.Has("--login");
  v.interactive = parsed.Has("--interactive");
  v.no_probe = parsed.Has("--no-probe");
  v.no_browser = parsed.Has("--no-browser");
  v.non_interactive = parsed.Has("--non-interactive");
  v.json = parsed.Has("--json");
  return v;
}

dm::McpServerAddRequest BuildRequest(const AddValues& v, bool sign_in_available) {
  dm::McpServerAddRequest request;
  request.name = v.name.value_or("");
  request.transport = v.transport.value_or("");
  request.endpoint = v.endpoint.value_or("");
  request.auth_type = Blank(v.auth) ? "none" : *v.auth;
  dm::McpServerAddAuthOptions& a = request.auth;
  a.token_ref = Reference(v.token_ref);
  a.header_name = v.header_name;
  a.value_ref = Reference(v.value_ref);
  if (v.in_query_string) a.in_query_string = true;
  a.username_ref = Reference(v.username_ref);
  a.password_ref = Reference(v.password_ref);
  a.token_url = v.token_url;
  a.client_id_ref = Reference(v.client_id_ref);
  a.client_secret_ref = Reference(v.client_secret_ref);
  a.scopes = SplitScopes(v.scopes);
  a.auth_url = v.auth_url;
  a.client_id = v.client_id;
  a.client_cert_ref = Reference(v.client_cert_ref);
  a.client_key_ref = Reference(v.client_key_ref);
  if (!Blank(v.ca_cert_path) || !Blank(v.client_cert_path) || !Blank(v.client_key_path)) {
    request.tls = dm::McpServerAddTlsOptions{Present(v.ca_cert_path), Present(v.client_cert_path),
                                             Present(v.client_key_path)};
  }
  request.connect_timeout_seconds = v.connect_timeout;
  request.request_timeout_seconds = v.request_timeout;
  request.replace = v.replace;
  request.dry_run = v.dry_run;
  request.skip_probe = v.no_probe || (v.login && Is(v.auth, "oauth2DeviceCode"));
  request.force_probe_in_dry_run = v.dry_run && sign_in_available;
  return request;
}

}  // namespace mcp_add
}  // namespace drov::cli::commands
