#ifndef DROV_CLI_COMPOSITION_ROOT_MCP_H_
#define DROV_CLI_COMPOSITION_ROOT_MCP_H_

// Private to the composition root: the upstream-server services it builds.

#include <filesystem>

#include "application/services/mcp_config_validation_service.h"
#include "application/services/mcp_server_config_service.h"
#include "application/services/mcp_server_import_service.h"
#include "cli/composition_root.h"
#include "common/diagnostic_redaction.h"
#include "common/home_directory.h"
#include "infrastructure/hooks/claude_config_paths.h"
#include "infrastructure/hooks/codex_config_paths.h"
#include "infrastructure/mcp/auth/mcp_auth_provider_service.h"
#include "infrastructure/mcp/auth/mcp_browser_oauth_flow_provider.h"
#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"
#include "infrastructure/mcp/auth/oauth_token_cache.h"
#include "infrastructure/mcp/auth/oauth_token_service_impl.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"
#include "infrastructure/mcp/auth/stored_oauth_bearer_source.h"
#include "infrastructure/mcp/config/mcp_server_config_loader.h"
#include "infrastructure/mcp/config/mcp_server_config_writer.h"
#include "infrastructure/mcp/import/claude_mcp_connection_import_source.h"
#include "infrastructure/mcp/import/codex_mcp_connection_import_source.h"
#include "infrastructure/mcp/proxy/direct_mcp_dispatcher.h"
#include "infrastructure/mcp/proxy/mcp_client_connection_factory.h"
#include "infrastructure/mcp/proxy/mcp_server_probe_adapter.h"
#include "infrastructure/mcp/proxy/mcp_transport_builder.h"
#include "infrastructure/mcp/secrets/environment_secret_resolver.h"
#include "infrastructure/system/system_clock.h"

namespace drov::cli {

/// The server list's reader and writer and its validation. Building it reads
/// the configuration once (the storage path); nothing else happens until a
/// service is used.
struct CompositionRoot::Mcp {
  explicit Mcp(CompositionRoot& root)
      : Mcp(infrastructure::mcp::config::ResolveMcpStorageDirectory(root.ConfigLoader())) {}
  explicit Mcp(const std::filesystem::path& storage_directory)
      : loader(storage_directory),
        writer(storage_directory),
        // The folder of ".claude.json": the user's home, or CLAUDE_CONFIG_DIR.
        claude_source(infrastructure::hooks::ClaudeConfigPaths::ResolveUserDirectory(),
                      std::filesystem::path(infrastructure::hooks::ClaudeConfigPaths::ResolveStateFile()).parent_path(),
                      CurrentDirectory()),
        codex_source(std::filesystem::path(infrastructure::hooks::CodexConfigPaths::ResolveHome()) / "config.toml"),
        import_service({&claude_source, &codex_source}, writer, writer, validator) {}

  static std::filesystem::path CurrentDirectory() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : path;
  }

  infrastructure::mcp::config::McpServerConfigLoader loader;
  infrastructure::mcp::config::McpServerConfigWriter writer;
  application::services::McpConfigValidationService validator;
  // The import sources in consultation order: Claude Code, then Codex.
  infrastructure::mcp::import::ClaudeMcpConnectionImportSource claude_source;
  infrastructure::mcp::import::CodexMcpConnectionImportSource codex_source;
  application::services::McpServerImportService import_service;
};

/// Credentials: secret references, OAuth tokens and the redaction of every
/// value they yield. Kept apart from Mcp because it resolves the data
/// directory, which listing servers does not need.
struct CompositionRoot::McpAuth {
  McpAuth(const std::filesystem::path& data_directory,
          const infrastructure::http::IHttpClient& http)
      : token_stores(data_directory, redaction),
        resolver(token_stores),
        token_cache(clock),
        tokens(http, resolver, token_cache, clock, redaction, data_directory),
        provider(resolver, tokens, redaction),
        stored_oauth(http, token_stores, resolver, redaction),
        browser_oauth(browser_launcher, token_stores, resolver, redaction, http,
                      [&http](const std::string& server_name, const std::string& endpoint,
                              std::shared_ptr<infrastructure::mcp::oauth::McpOAuthClient> oauth,
                              std::shared_ptr<const infrastructure::http::TlsOptions> tls,
                              std::stop_token stop) {
                        return ConnectWithOAuth(http, server_name, endpoint, std::move(oauth), std::move(tls), stop);
                      }) {
    common::SetDiagnosticRedactor(&redaction);
  }
  ~McpAuth() { common::SetDiagnosticRedactor(nullptr); }

  infrastructure::mcp::auth::SecretRedactionRegistry redaction;
  infrastructure::system::SystemClock clock;
  infrastructure::mcp::auth::McpOAuthTokenStoreFactory token_stores;
  infrastructure::mcp::secrets::EnvironmentSecretResolver resolver;
  infrastructure::mcp::auth::OAuthTokenCache token_cache;
  infrastructure::mcp::auth::OAuthTokenService tokens;
  infrastructure::mcp::auth::McpAuthProviderService provider;
  infrastructure::mcp::auth::StoredOAuthBearerSources stored_oauth;
  infrastructure::mcp::oauth::BrowserLauncherAdapter browser_launcher;
  infrastructure::mcp::auth::McpBrowserOAuthFlowProvider browser_oauth;

  /// The sign-in's connection to the server: an HTTP MCP client whose
  /// requests carry the OAuth client's token.
  static std::unique_ptr<infrastructure::mcp::client::IMcpClient> ConnectWithOAuth(
      const infrastructure::http::IHttpClient& http, const std::string& server_name, const std::string& endpoint,
      std::shared_ptr<infrastructure::mcp::oauth::McpOAuthClient> oauth,
      std::shared_ptr<const infrastructure::http::TlsOptions> tls, std::stop_token stop);
};

/// The proxy: one cached client per upstream server, the dispatcher over
/// them and the service the tool and the calling commands use.
struct CompositionRoot::McpProxyParts {
  explicit McpProxyParts(CompositionRoot& root)
      : bridge([&root]() -> const infrastructure::http::IHttpClient& { return root.HttpClient(); }),
        transports(
            root.ShellLexer(), DROV_VERSION,
            [&root]() -> const application::ports::IMcpAuthProvider& {
              return root.McpAuthProvider();
            },
            [&root]() -> const infrastructure::mcp::auth::McpOAuthTokenStoreFactory& {
              return root.McpOAuthTokenStores();
            },
            bridge,
            [&root](const domain::mcp::McpServerDefinition& definition, const std::string& endpoint,
                    std::shared_ptr<const infrastructure::http::TlsOptions> tls,
                    std::stop_token stop) {
              return root.McpAuthServices().stored_oauth.Create(definition, endpoint,
                                                                std::move(tls), stop);
            }),
        clients([this](const domain::mcp::McpServerDefinition& definition, std::stop_token stop,
                       infrastructure::mcp::client::Deadline deadline) {
          return transports.Connect(definition, stop, deadline);
        }),
        dispatcher(root.McpServerDefinitions(), clients, root.McpServices().validator,
                   root.Clock()),
        service(dispatcher, compression, search_index, root.Clock()),
        probe(transports, root.McpServices().validator),
        add_service(root.McpServices().writer, root.McpServices().writer,
                    root.McpServices().validator, probe) {}

  infrastructure::mcp::proxy::McpSdkBridge bridge;
  infrastructure::mcp::proxy::McpTransportBuilder transports;
  infrastructure::mcp::proxy::McpClientConnectionFactory clients;
  infrastructure::mcp::proxy::DirectMcpDispatcher dispatcher;
  application::services::McpResponseCompressionService compression;
  application::services::McpToolSearchIndex search_index;
  application::services::McpProxyService service;
  // `mcp add`: the probe connects like the proxy but never uses its cache.
  infrastructure::mcp::proxy::McpServerProbeAdapter probe;
  application::services::McpServerConfigService add_service;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_MCP_H_
