// The legacy SSE form: one long-lived event stream whose endpoint event
// names where messages are POSTed.

#include "infrastructure/mcp/http/http_mcp_client.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "common/cancellation.h"
#include "common/text.h"
#include "infrastructure/http/url_origin.h"
#include "infrastructure/mcp/http/http_mcp_message_stream.h"
#include "infrastructure/mcp/http/url_reference.h"

namespace drov::infrastructure::mcp::http {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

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

}  // namespace drov::infrastructure::mcp::http
