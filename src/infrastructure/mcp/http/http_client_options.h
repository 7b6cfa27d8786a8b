#ifndef DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_CLIENT_OPTIONS_H_
#define DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_CLIENT_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/http/http_request.h"
#include "infrastructure/http/tls_options.h"
#include "infrastructure/mcp/client/mcp_client.h"

namespace drov::infrastructure::mcp::http {

/// How a client speaks to an HTTP server.
enum class HttpTransportMode {
  /// Every message is a POST; answers come as JSON or as an event stream.
  kStreamableHttp,
  /// The 2024-11-05 form: a long-lived event stream plus POSTed messages.
  kSse,
  /// Streamable HTTP first; SSE when the server refuses it with a 4xx other
  /// than 401 and 403.
  kAutoDetect,
};

/// A failure of an HTTP exchange, with the status when a response came and
/// the WWW-Authenticate values of a refusal (a 403 may say which scope the
/// request lacked).
class McpHttpError : public client::McpClientError {
 public:
  McpHttpError(const std::string& message, std::optional<int> status, std::vector<std::string> www_authenticate = {})
      : McpClientError(message), status_(status), www_authenticate_(std::move(www_authenticate)) {}
  std::optional<int> status() const { return status_; }
  const std::vector<std::string>& www_authenticate() const { return www_authenticate_; }

 private:
  std::optional<int> status_;
  std::vector<std::string> www_authenticate_;
};

/// The server no longer knows the session the request carried (it
/// restarted, say): a 404, or a 400 that names the session or says the
/// server is not initialized. The connection is gone; a new one, with a new
/// session, may well succeed.
class McpSessionLost : public McpHttpError {
 public:
  explicit McpSessionLost(int status)
      : McpHttpError("The server no longer knows the session (HTTP " + std::to_string(status) + ").", status) {}
};

/// Where a signed-in server's bearer token comes from: asked before each
/// request, and once more when the server answers 401, so a refreshed token
/// can be tried. Called from the requesting threads at once.
class IBearerTokenSource {
 public:
  virtual ~IBearerTokenSource() = default;
  /// The token to send now; nullopt sends none.
  virtual std::optional<std::string> CurrentToken(std::stop_token stop) = 0;
  /// The server refused the request with `head`; a token to retry with once,
  /// or nullopt to fail with the 401.
  virtual std::optional<std::string> OnUnauthorized(const infrastructure::http::HttpResponseHead& head,
                                                    std::stop_token stop) = 0;
};

/// Everything an HTTP client connection needs: the library's "transport".
struct HttpClientOptions {
  /// Absolute http or https address; may carry credentials in its query,
  /// so it is logged without it.
  std::string endpoint;
  HttpTransportMode mode = HttpTransportMode::kAutoDetect;
  /// The server's name, for log entries.
  std::string name;
  /// Bounds each connection set-up and the wait for the SSE endpoint event.
  std::chrono::milliseconds connect_timeout{30000};
  /// Sent with every request (credentials among them); values never logged.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Client certificate and trust anchor; none: system trust, no certificate.
  std::shared_ptr<const infrastructure::http::TlsOptions> tls;
  /// A signed-in server's token source; none for every other server.
  std::shared_ptr<IBearerTokenSource> bearer_source;
  /// Sees the head of every response (WwwAuthenticateCapture).
  std::function<void(const infrastructure::http::HttpResponseHead&)> on_response;
  /// Largest answer body or event; a larger one fails its call.
  std::size_t max_message_bytes = 64u * 1024u * 1024u;
  /// The initialize handshake's own limit; running out is a failure, not a
  /// time-out of the caller.
  std::chrono::milliseconds initialize_timeout{60000};
  /// The pause before resuming a cut stream when the server named none.
  std::chrono::milliseconds default_retry{1000};
  std::string client_version;
};

}  // namespace drov::infrastructure::mcp::http

#endif  // DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_CLIENT_OPTIONS_H_
