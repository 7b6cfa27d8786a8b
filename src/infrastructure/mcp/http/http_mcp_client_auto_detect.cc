// Connecting, and the auto-detect form: Streamable HTTP first, the legacy
// SSE form when the server refuses it as a server of that form would.

#include "infrastructure/mcp/http/http_mcp_client.h"

#include <utility>

#include "infrastructure/http/url_origin.h"
#include "infrastructure/mcp/http/http_mcp_message_stream.h"
#include "infrastructure/mcp/http/url_reference.h"

namespace drov::infrastructure::mcp::http {
namespace {

/// Auto-detect falls back to SSE for these: a server of the old form knows no
/// POST at its stream's address. 401 and 403 are refusals of the caller.
bool IsFallbackStatus(std::optional<int> status) {
  return status && *status >= 400 && *status < 500 && *status != 401 && *status != 403;
}

const char* ModeName(HttpTransportMode mode) {
  switch (mode) {
    case HttpTransportMode::kStreamableHttp:
      return "Streamable HTTP";
    case HttpTransportMode::kSse:
      return "SSE";
    case HttpTransportMode::kAutoDetect:
      break;
  }
  return "auto-detect";
}

}  // namespace

std::unique_ptr<HttpMcpClient> HttpMcpClient::Connect(const web::IHttpClient& http, HttpClientOptions options,
                                                      std::stop_token stop, client::Deadline deadline) {
  if (!web::ParseUrlOrigin(options.endpoint)) {
    throw client::McpClientError("Not an absolute http or https address: " + UrlWithoutQuery(options.endpoint));
  }
  std::unique_ptr<HttpMcpClient> client(new HttpMcpClient(http, options));
  client->Debug(std::string("connecting to ") + UrlWithoutQuery(options.endpoint) + " (" + ModeName(options.mode) +
                ")");
  try {
    if (client->mode_ == HttpTransportMode::kSse) client->OpenEventStream(stop, deadline);
    client->Handshake(stop, deadline);
    if (client->mode_ == HttpTransportMode::kStreamableHttp) client->ListenForServerMessages();
    return client;
  } catch (const McpHttpError& error) {
    if (options.mode != HttpTransportMode::kAutoDetect || !IsFallbackStatus(error.status())) throw;
    client->Debug("Streamable HTTP refused with status " + std::to_string(*error.status()) + "; trying SSE");
  }
  client.reset();
  options.mode = HttpTransportMode::kSse;
  client.reset(new HttpMcpClient(http, std::move(options)));
  client->OpenEventStream(stop, deadline);
  client->Handshake(stop, deadline);
  return client;
}

}  // namespace drov::infrastructure::mcp::http
