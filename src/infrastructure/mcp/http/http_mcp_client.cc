#include "infrastructure/mcp/http/http_mcp_client.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/cancellation.h"
#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "common/text.h"
#include "infrastructure/mcp/client/mcp_client_messages.h"
#include "infrastructure/mcp/http/http_mcp_message_stream.h"
#include "infrastructure/mcp/http/url_reference.h"
#include "infrastructure/mcp/protocol/json_rpc.h"

namespace drov::infrastructure::mcp::http {

namespace web = ::drov::infrastructure::http;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr std::string_view kLogCategory = "Drov.Mcp.Client";
constexpr milliseconds kCloseBound{2000};
constexpr milliseconds kAnswerBound{10000};

/// A consumer that wants nothing of a response but its head.
class HeadOnly : public web::IHttpResponseConsumer {
 public:
  bool OnHead(const web::HttpResponseHead&) override { return false; }
  bool OnBody(std::string_view) override { return false; }
};

}  // namespace

HttpMcpClient::HttpMcpClient(const web::IHttpClient& http, HttpClientOptions options)
    : http_(http), options_(std::move(options)) {
  mode_ = options_.mode == HttpTransportMode::kSse ? HttpTransportMode::kSse : HttpTransportMode::kStreamableHttp;
}

HttpMcpClient::~HttpMcpClient() {
  Close();
  if (event_stream_.joinable()) event_stream_.join();
}

client::Deadline HttpMcpClient::Earlier(client::Deadline a, std::chrono::steady_clock::time_point b) {
  return a && *a < b ? a : client::Deadline(b);
}

void HttpMcpClient::Handshake(std::stop_token stop, client::Deadline deadline) {
  const auto own_limit = Clock::now() + options_.initialize_timeout;
  const bool own_limit_first = !deadline || own_limit < *deadline;
  ordered_json result;
  try {
    result = Request("initialize", client::InitializeParams(options_.client_version), stop,
                     own_limit_first ? client::Deadline(own_limit) : deadline);
  } catch (const client::McpDeadlineExceeded&) {
    if (own_limit_first) throw client::McpClientError("The server did not answer initialize in time.");
    throw;
  }
  std::string version = client::ReadInitializeResult(result);
  {
    std::lock_guard lock(mutex_);
    protocol_version_ = std::move(version);
  }
  Post(protocol::FormatNotification("notifications/initialized"), stop, deadline);
}

std::vector<client::McpClientTool> HttpMcpClient::ListTools(std::stop_token stop, client::Deadline deadline) {
  return client::ListAllTools(
      [&](const ordered_json& params) { return Request("tools/list", params, stop, deadline); });
}

protocol::McpCallToolResult HttpMcpClient::CallTool(const std::string& name, const ordered_json& arguments,
                                                    std::stop_token stop, client::Deadline deadline) {
  return client::ReadCallToolResult(Request("tools/call", client::CallToolParams(name, arguments), stop, deadline));
}

ordered_json HttpMcpClient::Request(const std::string& method, const ordered_json& params, std::stop_token stop,
                                    client::Deadline deadline) {
  auto pending = std::make_shared<Pending>();
  int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (failed_) throw McpHttpError(failure_, failure_status_);
    id = next_id_++;
    pending_[id] = pending;
  }
  auto forget = [&] {
    std::lock_guard lock(mutex_);
    pending_.erase(id);
  };
  const std::string message = protocol::FormatRequest(id, method, common::ToJson(params));
  try {
    if (mode_ == HttpTransportMode::kSse) {
      Post(message, stop, deadline);
      std::unique_lock lock(mutex_);
      auto done = [&] { return pending->done; };
      if (deadline) {
        changed_.wait_until(lock, stop, *deadline, done);
      } else {
        changed_.wait(lock, stop, done);
      }
      if (!pending->done) {
        if (stop.stop_requested()) throw common::OperationCanceledError();
        throw client::McpDeadlineExceeded();
      }
    } else {
      Exchange(message, method, pending, stop, deadline);
    }
  } catch (const common::OperationCanceledError&) {
    forget();
    SendCancelled(id);
    throw;
  } catch (const client::McpDeadlineExceeded&) {
    forget();
    SendCancelled(id);
    throw;
  } catch (...) {
    forget();
    throw;
  }
  forget();
  std::lock_guard lock(mutex_);
  if (pending->failure) throw McpHttpError(*pending->failure, pending->failure_status);
  if (pending->error) throw client::ErrorAnswer(method, *pending->error);
  return std::move(pending->result);
}

void HttpMcpClient::Post(const std::string& message, std::stop_token stop, client::Deadline deadline) {
  const bool legacy = mode_ == HttpTransportMode::kSse;
  web::HttpRequest request = NewRequest("POST", legacy ? MessageUrl() : options_.endpoint, deadline);
  request.headers.Set("Content-Type", "application/json");
  request.headers.Set("Accept", "application/json, text/event-stream");
  request.body = message;
  const bool had_session = !legacy && !SessionId().empty();
  MessageStream stream(*this, nullptr, false);
  auto result = Send(request, stream, stop);
  if (!result.IsOk()) ThrowTransferError(result.Error(), stop, deadline);
  const int status = result.Value().status;
  if (had_session && ForgetsSession(status, stream.refusal())) SessionLost(status);
  if (!MessageStream::IsSuccess(status)) {
    throw McpHttpError("The server refused a message with HTTP status " + std::to_string(status) + ".", status,
                       result.Value().headers.FindAll("WWW-Authenticate"));
  }
  // A server may answer a notification with a stream of its own messages.
  stream.Finish();
}

void HttpMcpClient::SendCancelled(int64_t id) {
  try {
    Post(protocol::FormatNotification("notifications/cancelled",
                                      common::ToJson(ordered_json{{"requestId", id}, {"reason", "cancelled"}})),
         {}, Clock::now() + kCloseBound);
  } catch (const std::exception& error) {
    Debug(std::string("could not send the cancellation: ") + error.what());
  }
}

web::HttpRequest HttpMcpClient::NewRequest(std::string method, std::string url, client::Deadline deadline) const {
  web::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  for (const auto& [name, value] : options_.headers) request.headers.Set(name, value);
  {
    std::lock_guard lock(mutex_);
    if (mode_ != HttpTransportMode::kSse) {
      if (!session_id_.empty()) request.headers.Set("Mcp-Session-Id", session_id_);
      if (!protocol_version_.empty()) request.headers.Set("MCP-Protocol-Version", protocol_version_);
    }
  }
  request.timeout = milliseconds(0);
  if (deadline) {
    request.timeout = std::max(milliseconds(1), std::chrono::ceil<milliseconds>(*deadline - Clock::now()));
  }
  request.connect_timeout = options_.connect_timeout;
  request.redirects = web::RedirectPolicy::SameOrigin(3);
  request.tls = options_.tls;
  return request;
}

common::Result<web::HttpResponseHead, web::HttpError> HttpMcpClient::Send(web::HttpRequest& request,
                                                                        MessageStream& stream, std::stop_token stop,
                                                                        bool renew) {
  std::stop_source abort;
  std::stop_callback on_stop(stop, [&] { abort.request_stop(); });
  std::stop_callback on_close(closing_.get_token(), [&] { abort.request_stop(); });
  if (options_.bearer_source) {
    if (auto token = options_.bearer_source->CurrentToken(stop)) request.headers.Set("Authorization", "Bearer " + *token);
  }
  auto result = http_.Send(request, stream, abort.get_token());
  if (renew && result.IsOk() && result.Value().status == 401 && options_.bearer_source) {
    if (auto token = options_.bearer_source->OnUnauthorized(result.Value(), stop)) {
      request.headers.Set("Authorization", "Bearer " + *token);
      stream.Reset();
      result = http_.Send(request, stream, abort.get_token());
    }
  }
  return result;
}

void HttpMcpClient::ThrowTransferError(const web::HttpError& error, std::stop_token stop,
                                       client::Deadline deadline) const {
  if (error.kind == web::HttpErrorKind::kCancelled) {
    if (stop.stop_requested()) throw common::OperationCanceledError();
    std::lock_guard lock(mutex_);
    throw McpHttpError(failed_ ? failure_ : std::string("The connection was closed."), failure_status_);
  }
  if (error.kind == web::HttpErrorKind::kTimeout && deadline && Clock::now() + milliseconds(50) >= *deadline) {
    throw client::McpDeadlineExceeded();
  }
  throw McpHttpError("HTTP request to " + UrlWithoutQuery(options_.endpoint) + " failed: " + error.message,
                     error.status);
}

void HttpMcpClient::Observe(const web::HttpResponseHead& head) {
  if (options_.on_response) options_.on_response(head);
  if (mode_ == HttpTransportMode::kSse) return;
  if (std::optional<std::string> session = head.headers.Find("Mcp-Session-Id"); session && !session->empty()) {
    std::lock_guard lock(mutex_);
    if (session_id_.empty()) session_id_ = std::move(*session);
  }
}

void HttpMcpClient::HandleMessage(std::string_view text) {
  // Bytes that are not UTF-8 become U+FFFD, as the SDK decodes a body or an
  // event stream: an answer is never lost to them.
  std::string decoded;
  if (!common::IsValidUtf8(text)) {
    decoded = common::SanitizeUtf8(text);
    text = decoded;
  }
  std::string_view trimmed = common::Trim(text);
  if (trimmed.starts_with("[")) {
    ordered_json batch;
    try {
      batch = common::ParseJsonStrict(trimmed, common::kProtocolJsonMaxDepth + 1);  // +1: the batch's own array
    } catch (const common::JsonParseError&) {
    }
    if (!batch.is_array()) {
      Debug("skipped data that is no JSON-RPC message");
      return;
    }
    for (const auto& message : batch) HandleMessage(common::ToJson(message));
    return;
  }
  auto message = protocol::ParseJsonRpcMessage(trimmed);
  if (auto* response = std::get_if<protocol::JsonRpcResponse>(&message)) {
    if (!response->id.is_number_integer()) return;
    std::lock_guard lock(mutex_);
    auto it = pending_.find(response->id.get<int64_t>());
    if (it == pending_.end()) return;  // given up or unknown
    it->second->done = true;
    it->second->result = std::move(response->result);
    it->second->error = std::move(response->error);
    it->second->ended.request_stop();
    pending_.erase(it);
    changed_.notify_all();
  } else if (auto* request = std::get_if<protocol::JsonRpcRequest>(&message)) {
    try {
      Post(client::AnswerServerRequest(*request), {}, Clock::now() + kAnswerBound);
    } catch (const std::exception& error) {
      Debug("could not answer the server's " + request->method + ": " + error.what());
    }
  } else if (auto* notification = std::get_if<protocol::JsonRpcNotification>(&message)) {
    Debug("skipped the server's " + notification->method);
  } else {
    Debug("skipped data that is no JSON-RPC message");
  }
}

bool HttpMcpClient::ForgetsSession(int status, std::string_view refusal) {
  // A restarted server answers 404, as the protocol prescribes, or 400
  // with words of its own: server-everything's "No valid session ID
  // provided", the SDK's one-session transport "Server not initialized".
  return status == 404 || (status == 400 && (common::ContainsIgnoreCase(refusal, "session") ||
                                             common::ContainsIgnoreCase(refusal, "not initialized")));
}

void HttpMcpClient::SessionLost(int status) {
  FailAll("The server no longer knows the session.", status);
  {
    std::lock_guard lock(mutex_);
    session_id_.clear();  // gone: nothing to delete on close
  }
  throw McpSessionLost(status);
}

bool HttpMcpClient::IsDone(const std::shared_ptr<Pending>& pending) {
  std::lock_guard lock(mutex_);
  return pending->done;
}

void HttpMcpClient::FailAll(const std::string& reason, std::optional<int> status) {
  std::lock_guard lock(mutex_);
  if (!failed_) {
    failed_ = true;
    failure_ = reason;
    failure_status_ = status;
  }
  for (auto& [id, pending] : pending_) {
    pending->done = true;
    pending->failure = reason;
    pending->failure_status = status;
    pending->ended.request_stop();
  }
  pending_.clear();
  changed_.notify_all();
}

void HttpMcpClient::Close() {
  {
    std::lock_guard lock(close_mutex_);
    if (closed_) return;
    closed_ = true;
  }
  FailAll("The connection was closed.", std::nullopt);
  closing_.request_stop();
  const std::string session = SessionId();
  if (mode_ == HttpTransportMode::kSse || session.empty()) return;
  // Ends the server's session; bounded, and its failure changes nothing.
  web::HttpRequest request = NewRequest("DELETE", options_.endpoint, Clock::now() + kCloseBound);
  if (options_.bearer_source) {
    if (auto token = options_.bearer_source->CurrentToken({})) request.headers.Set("Authorization", "Bearer " + *token);
  }
  HeadOnly ignore;
  http_.Send(request, ignore, {});
}

bool HttpMcpClient::IsOpen() const {
  std::lock_guard lock(mutex_);
  return !failed_;
}

std::string HttpMcpClient::SessionId() const {
  std::lock_guard lock(mutex_);
  return session_id_;
}

std::string HttpMcpClient::MessageUrl() const {
  std::lock_guard lock(mutex_);
  return message_url_;
}

void HttpMcpClient::Debug(const std::string& message) const {
  common::LogLazy(common::LogLevel::kDebug, kLogCategory, [&] { return "[" + options_.name + "] " + message; });
}

}  // namespace drov::infrastructure::mcp::http
