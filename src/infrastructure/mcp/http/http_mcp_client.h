#ifndef DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_MCP_CLIENT_H_
#define DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_MCP_CLIENT_H_

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/http/http_client.h"
#include "infrastructure/mcp/client/mcp_client.h"
#include "infrastructure/mcp/http/http_client_options.h"

namespace drov::infrastructure::mcp::http {

/// An MCP client over HTTP, in Streamable HTTP or legacy SSE form. Its
/// members live by form: http_mcp_client_streamable.cc,
/// http_mcp_client_sse.cc, http_mcp_client_auto_detect.cc (connecting and
/// the choice between the two), and what every form shares here.
///
/// Streamable HTTP: each message is its own POST (so overlapping calls run on
/// separate transfers); an answer comes as one JSON body or on an event
/// stream, read until the call's answer arrives. A stream cut before the
/// answer is resumed with GET and Last-Event-ID, at most three times. The
/// session id the server gives is sent on every later request; a 404 to a
/// request carrying it, or a 400 whose body names the session or says the
/// server is not initialized (what servers that restarted answer), ends the
/// client with McpSessionLost. After the
/// handshake a GET stream is held for the server's own messages, unless the
/// server refuses it.
/// Closing sends DELETE.
///
/// SSE: a thread holds the GET event stream; its first "endpoint" event
/// names where messages are POSTed, and must be on the stream's own origin
/// so that credentials never travel elsewhere. The end of that stream fails
/// every waiting call at once.
///
/// The server's requests get `{}` for ping and "method not found" otherwise;
/// its notifications and data that is not JSON are skipped. Redirects are
/// followed only within the origin. Log entries name the endpoint without
/// its query and never a header value.
class HttpMcpClient : public client::IMcpClient {
 public:
  /// Connects and runs the handshake. Throws McpHttpError (with the status
  /// when a response came), client::McpClientError, client::
  /// McpDeadlineExceeded or common::OperationCanceledError.
  static std::unique_ptr<HttpMcpClient> Connect(const infrastructure::http::IHttpClient& http,
                                                HttpClientOptions options, std::stop_token stop,
                                                client::Deadline deadline);
  ~HttpMcpClient() override;

  std::vector<client::McpClientTool> ListTools(std::stop_token stop, client::Deadline deadline) override;
  protocol::McpCallToolResult CallTool(const std::string& name, const nlohmann::ordered_json& arguments,
                                       std::stop_token stop, client::Deadline deadline) override;
  void Close() override;
  bool IsOpen() const override;

  /// The form in use (auto-detect resolved).
  HttpTransportMode mode() const { return mode_; }
  const std::string& protocol_version() const { return protocol_version_; }

 private:
  struct Pending;
  class MessageStream;
  friend class MessageStream;

  HttpMcpClient(const infrastructure::http::IHttpClient& http, HttpClientOptions options);

  void Handshake(std::stop_token stop, client::Deadline deadline);
  nlohmann::ordered_json Request(const std::string& method, const nlohmann::ordered_json& params,
                                 std::stop_token stop, client::Deadline deadline);
  /// Sends a notification or an answer; nothing comes back.
  void Post(const std::string& message, std::stop_token stop, client::Deadline deadline);
  /// Tells the server a call was given up; errors are ignored.
  void SendCancelled(int64_t id);

  /// Streamable HTTP: POSTs a request and reads until its answer, resuming a
  /// cut stream.
  void Exchange(const std::string& message, const std::string& method, const std::shared_ptr<Pending>& pending,
                std::stop_token stop, client::Deadline deadline);

  /// Streamable HTTP: holds the GET stream on which a server sends messages
  /// of its own (requests it makes are answered at once), on a thread.
  void ListenForServerMessages();
  void RunStandaloneStream();

  /// SSE: opens the event stream and waits for its endpoint event.
  void OpenEventStream(std::stop_token stop, client::Deadline deadline);
  void RunEventStream(infrastructure::http::HttpRequest request);
  /// An "endpoint" event; false when it cannot be used.
  bool OnEndpointEvent(const std::string& data, const std::string& stream_url);

  /// The earlier of a deadline and a time point.
  static client::Deadline Earlier(client::Deadline a, std::chrono::steady_clock::time_point b);
  /// A request with the connection's headers, TLS and redirect policy.
  infrastructure::http::HttpRequest NewRequest(std::string method, std::string url, client::Deadline deadline) const;
  /// Sends once more with a new token when a bearer source gives one after
  /// 401, unless `renew` is false.
  common::Result<infrastructure::http::HttpResponseHead, infrastructure::http::HttpError> Send(
      infrastructure::http::HttpRequest& request, MessageStream& stream, std::stop_token stop, bool renew = true);
  /// Throws the failure a transfer error stands for.
  [[noreturn]] void ThrowTransferError(const infrastructure::http::HttpError& error, std::stop_token stop,
                                       client::Deadline deadline) const;
  void Observe(const infrastructure::http::HttpResponseHead& head);
  /// Whether a refusal of a request that carried the session says the
  /// server no longer knows it.
  static bool ForgetsSession(int status, std::string_view refusal);
  /// Ends the client: every waiting call fails, the session is dropped (so
  /// closing deletes nothing), and McpSessionLost is thrown.
  [[noreturn]] void SessionLost(int status);
  /// Acts on one message text (a single message or a JSON array of them).
  void HandleMessage(std::string_view text);
  bool IsDone(const std::shared_ptr<Pending>& pending);
  void FailAll(const std::string& reason, std::optional<int> status);
  std::string SessionId() const;
  std::string MessageUrl() const;
  void Debug(const std::string& message) const;

  const infrastructure::http::IHttpClient& http_;
  HttpClientOptions options_;
  HttpTransportMode mode_ = HttpTransportMode::kStreamableHttp;
  std::string protocol_version_;
  /// Stops every transfer when the client closes.
  std::stop_source closing_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int64_t next_id_ = 1;
  std::map<int64_t, std::shared_ptr<Pending>> pending_;
  bool failed_ = false;
  std::string failure_;
  std::optional<int> failure_status_;
  std::string session_id_;
  std::string message_url_;
  /// The GET stream answered (or gave up): calls may start.
  bool listening_settled_ = false;

  std::mutex close_mutex_;
  bool closed_ = false;
  std::thread event_stream_;
};

}  // namespace drov::infrastructure::mcp::http

#endif  // DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_MCP_CLIENT_H_
