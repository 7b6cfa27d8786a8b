#ifndef DROV_INFRASTRUCTURE_MCP_PROXY_MCP_TRANSPORT_BUILDER_H_
#define DROV_INFRASTRUCTURE_MCP_PROXY_MCP_TRANSPORT_BUILDER_H_

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/ports/mcp_auth_provider.h"
#include "application/ports/shell_lexer.h"
#include "domain/mcp/mcp_auth_context.h"
#include "domain/mcp/mcp_server_definition.h"
#include "infrastructure/http/http_client.h"
#include "infrastructure/http/tls_options.h"
#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"
#include "infrastructure/mcp/client/mcp_client.h"
#include "infrastructure/mcp/client/stdio_mcp_client.h"
#include "infrastructure/mcp/http/http_client_options.h"
#include "infrastructure/mcp/http/www_authenticate_capture.h"

namespace drov::infrastructure::mcp::proxy {

/// What a client connects over: a child process or an HTTP endpoint.
using McpClientTransport = std::variant<client::StdioClientOptions, http::HttpClientOptions>;

/// The protocol library's HTTP client, behind a port so the builder's
/// decisions can be checked without a server.
class IMcpSdkBridge {
 public:
  virtual ~IMcpSdkBridge() = default;
  /// Connects (handshake included); throws as http::HttpMcpClient::Connect.
  virtual std::unique_ptr<client::IMcpClient> ConnectHttp(const http::HttpClientOptions& options,
                                                          std::stop_token stop, client::Deadline deadline) const = 0;
};

/// IMcpSdkBridge over http::HttpMcpClient and the process's HTTP client,
/// which is asked for only when a connection is made.
class McpSdkBridge : public IMcpSdkBridge {
 public:
  using HttpSource = std::function<const infrastructure::http::IHttpClient&()>;
  explicit McpSdkBridge(HttpSource http) : http_(std::move(http)) {}

  std::unique_ptr<client::IMcpClient> ConnectHttp(const http::HttpClientOptions& options, std::stop_token stop,
                                                  client::Deadline deadline) const override;

 private:
  HttpSource http_;
};

/// Turns a validated server definition into a transport and connects it.
///
/// A stdio endpoint is lexed like a shell line: its plain and quoted words
/// (quotes stripped, nothing inside unescaped) are the program and its
/// arguments; operators, pipes and redirections are dropped; a line that
/// yields no word is the program's name as a whole.
///
/// An HTTP server gets its credentials from the auth provider (headers, and
/// query parameters added to the endpoint), an MCP OAuth server the bearer
/// source of what was stored for that endpoint (refreshed after a refusal),
/// and its TLS material loaded now, so a bad certificate file fails here
/// with its path. Credential failures raise
/// McpCredentialResolutionError. Stateless; the auth provider and token
/// stores are asked for only when an HTTP server is built, so stdio-only
/// use never resolves the data directory.
class McpTransportBuilder {
 public:
  using AuthProviderSource = std::function<const application::ports::IMcpAuthProvider&()>;
  using TokenStoreSource = std::function<const auth::McpOAuthTokenStoreFactory&()>;

  /// The bearer source of an MCP OAuth server's connection to `endpoint`
  /// (auth::StoredOAuthBearerSources::Create): throws
  /// McpCredentialResolutionError when no token can be had.
  using OAuthBearer = std::function<std::shared_ptr<http::IBearerTokenSource>(
      const domain::mcp::McpServerDefinition&, const std::string& endpoint,
      std::shared_ptr<const infrastructure::http::TlsOptions>, std::stop_token)>;

  McpTransportBuilder(const application::ports::IShellLexer& lexer, std::string client_version,
                      AuthProviderSource auth, TokenStoreSource token_stores,
                      const IMcpSdkBridge& bridge, OAuthBearer oauth_bearer)
      : lexer_(lexer),
        client_version_(std::move(client_version)),
        auth_(std::move(auth)),
        token_stores_(std::move(token_stores)),
        bridge_(bridge),
        oauth_bearer_(std::move(oauth_bearer)) {}

  /// Stdio to BuildStdio, every other kind to BuildHttp.
  McpClientTransport Build(const domain::mcp::McpServerDefinition& definition, std::stop_token stop) const;
  /// The program and arguments from the endpoint's words, and the server's
  /// configured variables resolved (a reference that resolves to nothing
  /// raises McpCredentialResolutionError).
  client::StdioClientOptions BuildStdio(const domain::mcp::McpServerDefinition& definition,
                                        std::stop_token stop) const;
  http::HttpClientOptions BuildHttp(const domain::mcp::McpServerDefinition& definition, std::stop_token stop) const;

  /// Http: Streamable HTTP; Sse: SSE; anything else: auto-detect.
  static http::HttpTransportMode MapTransportMode(domain::mcp::McpTransportKind kind);

  /// The endpoint with the context's query parameters appended, each name
  /// and value percent-encoded outside the unreserved characters; without
  /// parameters the endpoint unchanged. Throws client::McpClientError when
  /// it is no absolute http or https address.
  static std::string BuildEndpointUri(const std::string& endpoint, const domain::mcp::McpAuthContext& context);

  /// The TLS material of the connection, or none when no path is set: the
  /// client certificate and key each from the TLS settings, else from the
  /// context; the CA from the TLS settings only. Throws http::TlsLoadError.
  static std::shared_ptr<const infrastructure::http::TlsOptions> BuildTlsOptions(
      const domain::mcp::McpServerDefinition& definition, const domain::mcp::McpAuthContext& context);

  /// A probe's transport. A server without authentication is watched for a
  /// Bearer challenge (the capture); an MCP OAuth server goes without a
  /// token when none is stored for its endpoint.
  struct ProbeTransport {
    McpClientTransport transport;
    std::shared_ptr<http::WwwAuthenticateCapture> capture;
  };
  ProbeTransport BuildForProbe(const domain::mcp::McpServerDefinition& definition, std::stop_token stop) const;
  http::HttpClientOptions BuildHttpForOAuthProbe(const domain::mcp::McpServerDefinition& definition,
                                                 std::stop_token stop) const;

  /// Connects a client over the transport (handshake included).
  std::unique_ptr<client::IMcpClient> Connect(const McpClientTransport& transport, std::stop_token stop,
                                              client::Deadline deadline) const;
  /// Build, then Connect.
  std::unique_ptr<client::IMcpClient> Connect(const domain::mcp::McpServerDefinition& definition,
                                              std::stop_token stop, client::Deadline deadline) const;

  /// A quoted word without its outer quotes (both ' or both "); anything
  /// else unchanged.
  static std::string StripQuotes(const std::string& value);

 private:
  enum class OAuthToken { kRequired, kIfStored };
  http::HttpClientOptions BuildHttp(const domain::mcp::McpServerDefinition& definition, OAuthToken oauth,
                                    std::stop_token stop) const;

  const application::ports::IShellLexer& lexer_;
  std::string client_version_;
  AuthProviderSource auth_;
  TokenStoreSource token_stores_;
  const IMcpSdkBridge& bridge_;
  OAuthBearer oauth_bearer_;
};

}  // namespace drov::infrastructure::mcp::proxy

#endif  // DROV_INFRASTRUCTURE_MCP_PROXY_MCP_TRANSPORT_BUILDER_H_
