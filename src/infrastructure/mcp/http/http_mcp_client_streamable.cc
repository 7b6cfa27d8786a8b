// The Streamable HTTP form: each request its own POST whose answer is read
// (and resumed when cut), and the GET stream of the server's own messages.

#include "infrastructure/mcp/http/http_mcp_client.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "common/cancellation.h"
#include "infrastructure/mcp/http/http_mcp_message_stream.h"

namespace drov::infrastructure::mcp::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMaxResumptions = 3;
constexpr milliseconds kListenBound{2000};

/// Sleeps until `until`, or until either token asks to stop: a server's
/// retry delay must give way to the caller and to close.
void SleepUntil(Clock::time_point until, std::stop_token first, std::stop_token second) {
  std::stop_source interrupt;
  std::stop_callback on_first(first, [&] { interrupt.request_stop(); });
  std::stop_callback on_second(second, [&] { interrupt.request_stop(); });
  std::mutex sleep_mutex;
  std::condition_variable_any sleeper;
  std::unique_lock lock(sleep_mutex);
  sleeper.wait_until(lock, interrupt.get_token(), until, [] { return false; });
}

}  // namespace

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
      if (had_session && ForgetsSession(head.status, stream->refusal())) SessionLost(head.status);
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
    SleepUntil(*Earlier(deadline, Clock::now() + retry), stop, closing_.get_token());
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
    SleepUntil(Clock::now() + retry, closing_.get_token(), {});
    if (closing_.get_token().stop_requested()) return;
  }
}

}  // namespace drov::infrastructure::mcp::http
