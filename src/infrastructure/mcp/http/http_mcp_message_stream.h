#ifndef DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_MCP_MESSAGE_STREAM_H_
#define DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_MCP_MESSAGE_STREAM_H_

// Private to HttpMcpClient's files: a call waiting for its answer, and the
// reader of one response that every transport form shares.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "infrastructure/mcp/http/http_mcp_client.h"
#include "infrastructure/mcp/http/sse_event_parser.h"
#include "infrastructure/mcp/protocol/json_rpc.h"

namespace drov::infrastructure::mcp::http {

namespace web = ::drov::infrastructure::http;

/// One request waiting for its answer; guarded by the client's mutex.
struct HttpMcpClient::Pending {
  bool done = false;
  nlohmann::ordered_json result;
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

  /// The status range of an accepted request.
  static bool IsSuccess(int status) { return status >= 200 && status < 300; }

  bool OnHead(const web::HttpResponseHead& head) override {
    if (on_head_) on_head_();
    client_.Observe(head);
    head_ = head;
    if (!IsSuccess(head.status)) {
      kind_ = Kind::kRefused;
      // The start of a refusal's body says why (a 400 may name the session).
      return head.status == 400;
    }
    media_ = MediaTypeOf(head);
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
    if (kind_ == Kind::kRefused) {
      refusal_.append(chunk.substr(0, kRefusalBytes - refusal_.size()));
      return refusal_.size() < kRefusalBytes;
    }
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
    refusal_.clear();
    too_large_ = false;
  }

  /// Hands a complete JSON body to the client.
  void Finish() {
    if (kind_ == Kind::kJson && !too_large_ && !body_.empty()) client_.HandleMessage(body_);
  }

  Kind kind() const { return kind_; }
  const std::string& media() const { return media_; }
  /// The start of a refused response's body (of a 400; empty otherwise).
  const std::string& refusal() const { return refusal_; }
  bool too_large() const { return too_large_; }
  const std::string& last_event_id() const { return parser_.last_event_id(); }
  std::optional<std::chrono::milliseconds> retry() const { return parser_.retry(); }

 private:
  /// The media type of a response, lower-case, without parameters.
  static std::string MediaTypeOf(const web::HttpResponseHead& head) {
    std::string value = head.headers.Find("Content-Type").value_or("");
    return common::ToLowerAscii(common::Trim(std::string_view(value).substr(0, value.find(';'))));
  }

  bool OnEvent(const SseEvent& event) {
    if (legacy_ && event.type == "endpoint") return client_.OnEndpointEvent(event.data, head_.url);
    if (event.type != "message" || event.data.empty()) return true;  // e.g. a priming event
    client_.HandleMessage(event.data);
    return !(awaited_ && client_.IsDone(awaited_));
  }

  static constexpr size_t kRefusalBytes = 4096;

  HttpMcpClient& client_;
  std::shared_ptr<Pending> awaited_;
  bool legacy_;
  std::function<void()> on_head_;
  SseEventParser parser_;
  web::HttpResponseHead head_;
  Kind kind_ = Kind::kNone;
  std::string media_;
  std::string body_;
  std::string refusal_;
  bool too_large_ = false;
};

}  // namespace drov::infrastructure::mcp::http

#endif  // DROV_INFRASTRUCTURE_MCP_HTTP_HTTP_MCP_MESSAGE_STREAM_H_
