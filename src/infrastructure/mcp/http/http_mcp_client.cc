#include "infrastructure/mcp/http/http_mcp_client.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/cancellation.h"
#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "common/text.h"
#include "infrastructure/http/url_origin.h"
#include "infrastructure/mcp/client/mcp_client_messages.h"
#include "infrastructure/mcp/http/sse_event_parser.h"
#include "infrastructure/mcp/http/url_reference.h"
#include "infrastructure/mcp/protocol/json_rpc.h"

namespace drov::infrastructure::mcp::http {

namespace web = ::drov::infrastructure::http;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr std::string_view kLogCategory = "Drov.Mcp.Client";
constexpr int kMaxResumptions = 3;
constexpr milliseconds kCloseBound{2000};
constexpr milliseconds kAnswerBound{10000};
constexpr milliseconds kListenBound{2000};

/// The media type of a response, lower-case, without parameters.
std::string MediaType(const web::HttpResponseHead& head) {
  std::string value = head.headers.Find("Content-Type").value_or("");
  return common::ToLowerAscii(common::Trim(std::string_view(value).substr(0, value.find(';'))));
}

bool IsSuccess(int status) { return status >= 200 && status < 300; }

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

/// A consumer that wants nothing of a response but its head.
class HeadOnly : public web::IHttpResponseConsumer {
 public:
  bool OnHead(const web::HttpResponseHead&) override { return false; }
  bool OnBody(std::string_view) override { return false; }
};

client::Deadline Earlier(client::Deadline a, Clock::time_point b) { return a && *a < b ? a : client::Deadline(b); }

}  // namespace

/// One request waiting for its answer; guarded by the client's mutex.
struct HttpMcpClient::Pending {
  bool done = false;
  ordered_json result;
  std::optional<protocol::JsonRpcError> error;
  std::optional<std::string> failure;
  std::optional<int> failure_status;
  /// Fires when the call ends, so a transfer still reading for it (a
  /// resumed stream, say) stops: the answer may come on another stream.
  std::stop_source ended;
};

/// Reads one response: a JSON body whole, an event stream event by event.
/// Stops reading as soon as the awaited call has its answer.
class HttpMcpClient::MessageStream : public web::IHttpResponseConsumer {
 public:
  enum class Kind { kNone, kJson, kEvents, kOther, kRefused };

  MessageStream(HttpMcpClient& client, std::shared_ptr<Pending> awaited, bool legacy,
                std::function<void()> on_head = {})
      : client_(client),
        awaited_(std::move(awaited)),
        legacy_(legacy),
        on_head_(std::move(on_head)),
        parser_(client.options_.max_message_bytes) {}

  bool OnHead(const web::HttpResponseHead& head) override {
    if (on_head_) on_head_();
    client_.Observe(head);
    head_ = head;
    if (!IsSuccess(head.status)) {
      kind_ = Kind::kRefused;
      return false;
    }
    media_ = MediaType(head);
    if (media_ == "application/json") {
      kind_ = Kind::kJson;
    } else if (media_ == "text/event-stream") {
      kind_ = Kind::kEvents;
    } else {
      kind_ = Kind::kOther;
      return false;
    }
    return true;
  }

  bool OnBody(std::string_view chunk) override {
    if (kind_ == Kind::kJson) {
      if (body_.size() + chunk.size() > client_.options_.max_message_bytes) {
        too_large_ = true;
        return false;
      }
      body_.append(chunk);
      return true;
    }
    if (kind_ != Kind::kEvents) return false;
    SseFeedStatus status = parser_.Feed(chunk, [this](const SseEvent& event) { return OnEvent(event); });
    if (status == SseFeedStatus::kTooLarge) too_large_ = true;
    return status == SseFeedStatus::kOk;
  }

  /// Forgets a response that is to be sent again.
  void Reset() {
    parser_ = SseEventParser(client_.options_.max_message_bytes);
    kind_ = Kind::kNone;
    media_.clear();
    body_.clear();
    too_large_ = false;
  }

  /// Hands a complete JSON body to the client.
  void Finish() {
    if (kind_ == Kind::kJson && !too_large_ && !body_.empty()) client_.HandleMessage(body_);
  }

  Kind kind() const { return kind_; }
  const std::string& media() const { return media_; }
  bool too_large() const { return too_large_; }
  const std::string& last_event_id() const { return parser_.last_event_id(); }
  std::optional<milliseconds> retry() const { return parser_.retry(); }

 private:
  bool OnEvent(const SseEvent& event) {
    if (legacy_ && event.type == "endpoint") return client_.OnEndpointEvent(event.data, head_.url);
    if (event.type != "message" || event.data.empty()) return true;  // e.g. a priming event
    client_.HandleMessage(event.data);
    return !(awaited_ && client_.IsDone(awaited_));
  }

  HttpMcpClient& client_;
  std::shared_ptr<Pending> awaited_;
  bool legacy_;
  std::function<void()> on_head_;
  SseEventParser parser_;
  web::HttpResponseHead head_;
  Kind kind_ = Kind::kNone;
  std::string media_;
  std::string body_;
  bool too_large_ = false;
};

HttpMcpClient::HttpMcpClient(const web::IHttpClient& http, HttpClientOptions options)
    : http_(http), options_(std::move(options)) {
  mode_ = options_.mode == HttpTransportMode::kSse ? HttpTransportMode::kSse : HttpTransportMode::kStreamableHttp;
}

HttpMcpClient::~HttpMcpClient() {
  Close();
  if (event_stream_.joinable()) event_stream_.join();
}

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

void HttpMcpClient::Exchange(const std::string& message, const std::string& method,
                             const std::shared_ptr<Pending>& pending, std::stop_token stop,
                             client::Deadline deadline) {
  web::HttpRequest request = NewRequest("POST", options_.endpoint, deadline);
  request.headers.Set("Content-Type", "application/json");
  request.headers.Set("Accept", "application/json, text/event-stream");
  request.body = message;
  const bool had_session = !SessionId().empty();

  // Each transfer of this call stops at the caller's cancellation or when
  // the answer came some other way.
  std::stop_source abort;
  std::stop_callback on_stop(stop, [&] { abort.request_stop(); });
  std::stop_callback on_end(pending->ended.get_token(), [&] { abort.request_stop(); });
  auto stream = std::make_unique<MessageStream>(*this, pending, false);
  auto result = Send(request, *stream, abort.get_token());
  std::string last_event_id;
  milliseconds retry = options_.default_retry;
  for (int resumptions = 0;; ++resumptions) {
    // A stream that broke off mid-body after some events may still be
    // resumed; any other failure of the transfer is the call's.
    if (!result.IsOk() && !stop.stop_requested() && IsDone(pending)) return;
    const bool cut = !result.IsOk() && result.Error().kind == web::HttpErrorKind::kTransport &&
                     stream->kind() == MessageStream::Kind::kEvents && !stream->last_event_id().empty();
    if (!result.IsOk() && !cut) ThrowTransferError(result.Error(), stop, deadline);
    if (result.IsOk()) {
      const web::HttpResponseHead& head = result.Value();
      if (head.status == 404 && had_session) {
        FailAll("The server no longer knows the session.", 404);
        {
          std::lock_guard lock(mutex_);
          session_id_.clear();  // gone: nothing to delete on close
        }
        throw McpHttpError("The server no longer knows the session (HTTP 404).", 404);
      }
      if (stream->kind() == MessageStream::Kind::kRefused) {
        throw McpHttpError("The server answered " + method + " with HTTP status " + std::to_string(head.status) + ".",
                           head.status, head.headers.FindAll("WWW-Authenticate"));
      }
      if (stream->kind() == MessageStream::Kind::kOther) {
        throw McpHttpError("The server answered " + method + " with an unexpected content type '" + stream->media() +
                               "'.",
                           head.status);
      }
    }
    if (stream->too_large()) throw client::McpClientError("The answer to " + method + " is larger than the limit.");
    stream->Finish();
    if (!stream->last_event_id().empty()) last_event_id = stream->last_event_id();
    if (stream->retry()) retry = *stream->retry();
    if (IsDone(pending)) return;

    if (stream->kind() != MessageStream::Kind::kEvents || last_event_id.empty()) {
      throw client::McpClientError("The server ended its answer to " + method + " without the result.");
    }
    if (resumptions >= kMaxResumptions) {
      throw client::McpClientError("The event stream of " + method + " ended before the result, " +
                                   std::to_string(kMaxResumptions) + " resumptions included.");
    }
    // Wait the server's retry delay, giving way to the caller and to close.
    {
      std::stop_source interrupt;
      std::stop_callback on_stop(stop, [&] { interrupt.request_stop(); });
      std::stop_callback on_close(closing_.get_token(), [&] { interrupt.request_stop(); });
      std::mutex sleep_mutex;
      std::condition_variable_any sleeper;
      std::unique_lock lock(sleep_mutex);
      sleeper.wait_until(lock, interrupt.get_token(), *Earlier(deadline, Clock::now() + retry), [] { return false; });
    }
    if (stop.stop_requested()) throw common::OperationCanceledError();
    if (deadline && Clock::now() >= *deadline) throw client::McpDeadlineExceeded();
    if (IsDone(pending)) return;  // closed meanwhile: the failure is in `pending`
    Debug("resuming the event stream of " + method + " after event " + last_event_id);
    request = NewRequest("GET", options_.endpoint, deadline);
    request.headers.Set("Accept", "text/event-stream");
    request.headers.Set("Last-Event-ID", last_event_id);
    stream = std::make_unique<MessageStream>(*this, pending, false);
    result = Send(request, *stream, abort.get_token());
  }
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
  if (status == 404 && had_session) {
    FailAll("The server no longer knows the session.", 404);
    throw McpHttpError("The server no longer knows the session (HTTP 404).", 404);
  }
  if (!IsSuccess(status)) {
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

void HttpMcpClient::OpenEventStream(std::stop_token stop, client::Deadline deadline) {
  web::HttpRequest request = NewRequest("GET", options_.endpoint, std::nullopt);
  request.headers.Set("Accept", "text/event-stream");
  event_stream_ = std::thread([this, request = std::move(request)]() mutable { RunEventStream(std::move(request)); });

  const auto endpoint_limit = Clock::now() + options_.connect_timeout;
  const client::Deadline wait_until = Earlier(deadline, endpoint_limit);
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, stop, *wait_until, [&] { return !message_url_.empty() || failed_; });
  if (!message_url_.empty()) return;
  if (failed_) throw McpHttpError(failure_, failure_status_);
  if (stop.stop_requested()) throw common::OperationCanceledError();
  if (deadline && Clock::now() >= *deadline) throw client::McpDeadlineExceeded();
  throw client::McpClientError("The server sent no endpoint event within " +
                               std::to_string(options_.connect_timeout.count()) + " ms.");
}

void HttpMcpClient::ListenForServerMessages() {
  event_stream_ = std::thread([this] { RunStandaloneStream(); });
  // A server drops what it would send before the stream is there (a request
  // made during the first call, say), so the first call waits for it, a
  // little: a stream whose head never comes holds nothing up for long.
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kListenBound, [&] { return listening_settled_ || failed_; });
}

void HttpMcpClient::RunStandaloneStream() {
  auto settle = [this] {
    std::lock_guard lock(mutex_);
    listening_settled_ = true;
    changed_.notify_all();
  };
  struct Settled {
    std::function<void()> settle;
    ~Settled() { settle(); }
  } settled{settle};
  std::string last_event_id;
  milliseconds retry = options_.default_retry;
  // A stream that ends is opened again; one that keeps ending without a
  // single event is given up after a few tries.
  for (int fruitless = 0; fruitless < kMaxResumptions;) {
    web::HttpRequest request = NewRequest("GET", options_.endpoint, std::nullopt);
    request.headers.Set("Accept", "text/event-stream");
    if (!last_event_id.empty()) request.headers.Set("Last-Event-ID", last_event_id);
    MessageStream stream(*this, nullptr, false, settle);
    std::optional<common::Result<web::HttpResponseHead, web::HttpError>> result;
    try {
      // A refused token is renewed by the calls, never by this stream.
      result.emplace(Send(request, stream, {}, /*renew=*/false));
    } catch (const std::exception& error) {
      Debug(std::string("the server's stream failed: ") + error.what());
      return;
    }
    if (closing_.get_token().stop_requested()) return;
    if (result->IsOk() && stream.kind() != MessageStream::Kind::kEvents) {
      Debug("the server offers no stream of its own (HTTP status " + std::to_string(result->Value().status) + ")");
      return;
    }
    if (!stream.last_event_id().empty() && stream.last_event_id() != last_event_id) {
      last_event_id = stream.last_event_id();
      fruitless = 0;
    } else {
      ++fruitless;
    }
    if (stream.retry()) retry = *stream.retry();
    std::mutex sleep_mutex;
    std::condition_variable_any sleeper;
    std::unique_lock lock(sleep_mutex);
    sleeper.wait_for(lock, closing_.get_token(), retry, [] { return false; });
    if (closing_.get_token().stop_requested()) return;
  }
}

void HttpMcpClient::RunEventStream(web::HttpRequest request) {
  MessageStream stream(*this, nullptr, true);
  auto result = Send(request, stream, {});
  std::string reason = "The server closed the event stream.";
  std::optional<int> status;
  if (!result.IsOk()) {
    reason = "The event stream failed: " + result.Error().message;
    status = result.Error().status;
  } else if (stream.kind() == MessageStream::Kind::kRefused) {
    status = result.Value().status;
    reason = "The server refused the event stream with HTTP status " + std::to_string(*status) + ".";
  } else if (stream.kind() == MessageStream::Kind::kOther || stream.kind() == MessageStream::Kind::kJson) {
    status = result.Value().status;
    reason = "The server answered the event stream with an unexpected content type '" + stream.media() + "'.";
  } else if (stream.too_large()) {
    reason = "The server sent an event larger than the limit.";
  }
  Debug(reason);
  FailAll(reason, status);
}

bool HttpMcpClient::OnEndpointEvent(const std::string& data, const std::string& stream_url) {
  std::optional<std::string> resolved = ResolveUrlReference(stream_url, common::Trim(data));
  if (!resolved || !web::IsSameOrigin(stream_url, *resolved)) {
    // The connection's credentials must not follow a server elsewhere.
    FailAll("The server named a message endpoint on another origin.", std::nullopt);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (message_url_.empty()) {
    message_url_ = std::move(*resolved);
    changed_.notify_all();
  }
  return true;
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
