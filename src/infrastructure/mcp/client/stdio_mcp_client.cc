#include "infrastructure/mcp/client/stdio_mcp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/cancellation.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "common/text.h"
#include "infrastructure/mcp/client/mcp_client_messages.h"
#include "infrastructure/mcp/protocol/line_reader.h"
#include "infrastructure/mcp/protocol/mcp_server.h"

namespace drov::infrastructure::mcp::client {
namespace {

using nlohmann::ordered_json;
using protocol::JsonRpcError;

constexpr std::string_view kLogCategory = "Drov.Mcp.Client";
constexpr size_t kStderrTailBytes = 4096;
constexpr size_t kStderrTailLines = 5;
constexpr size_t kStderrLineLength = 300;
constexpr std::chrono::milliseconds kStderrEndWait{500};

void Debug(const std::string& name, const std::string& message) {
  common::LogLazy(common::LogLevel::kDebug, kLogCategory, [&] { return "[" + name + "] " + message; });
}

}  // namespace

/// One request waiting for its answer; guarded by the client's mutex.
struct StdioMcpClient::Pending {
  bool done = false;
  ordered_json result;
  std::optional<JsonRpcError> error;
  std::optional<std::string> failure;  // the connection failed
};

StdioMcpClient::StdioMcpClient(const StdioClientOptions& options)
    : options_(options),
      child_(options.command, options.arguments, ChildProcess::ServerEnvironment(options.environment)),
      writer_(child_.TakeStdin()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw McpClientError("Cannot create a pipe.");
  wake_read_ = fds[0];
  wake_write_ = fds[1];
  reader_ = std::thread([this] { ReadLoop(); });
  stderr_reader_ = std::thread([this] { DrainStderr(); });
}

StdioMcpClient::~StdioMcpClient() {
  Close();
  if (reader_.joinable()) reader_.join();
  if (stderr_reader_.joinable()) stderr_reader_.join();
  ::close(wake_read_);
  ::close(wake_write_);
}

void StdioMcpClient::Close() {
  FailAll("The connection was closed.");
  std::lock_guard lock(close_mutex_);
  if (stopped_) return;
  stopped_ = true;
  // A server that left a line of ours waiting for room is not reading its
  // input, so it would never see that input end.
  const bool was_reading = !writer_.Close();
  child_.Stop(std::chrono::seconds(2), was_reading);
  [[maybe_unused]] ssize_t n = ::write(wake_write_, "x", 1);
}

bool StdioMcpClient::IsOpen() const {
  std::lock_guard lock(mutex_);
  return !closed_;
}

std::unique_ptr<StdioMcpClient> StdioMcpClient::Connect(const StdioClientOptions& options, std::stop_token stop,
                                                        Deadline deadline) {
  std::unique_ptr<StdioMcpClient> client(new StdioMcpClient(options));
  try {
    client->Handshake(stop, deadline);
  } catch (...) {
    // A failed connect leaves nothing running.
    {
      std::lock_guard lock(client->close_mutex_);
      client->writer_.Close();
      client->child_.Stop(std::chrono::milliseconds(0));
    }
    const std::string tail = client->StderrTail();
    if (!tail.empty()) Debug(options.name, "standard error of the failed server:\n" + tail);
    throw;
  }
  return client;
}

void StdioMcpClient::Handshake(std::stop_token stop, Deadline deadline) {
  const auto own_limit = std::chrono::steady_clock::now() + options_.initialize_timeout;
  const bool own_limit_first = !deadline || own_limit < *deadline;
  const Deadline limit = own_limit_first ? Deadline(own_limit) : deadline;
  ordered_json result;
  try {
    result = Request("initialize", InitializeParams(options_.client_version), stop, limit);
  } catch (const McpDeadlineExceeded&) {
    if (own_limit_first) throw McpClientError("The server did not answer initialize in time.");
    throw;
  }
  protocol_version_ = ReadInitializeResult(result);
  Send(protocol::FormatNotification("notifications/initialized"), stop, limit);
}

void StdioMcpClient::Send(std::string_view message, std::stop_token stop, Deadline deadline) {
  switch (writer_.WriteLine(message, stop, deadline)) {
    case PipeWrite::kWritten:
      return;
    case PipeWrite::kFailed:
      throw McpClientError("The server closed its input.");
    case PipeWrite::kGaveUp:
      // Half a message in the pipe ends the connection for every call.
      if (writer_.failed()) FailAll("The server stopped reading its input in the middle of a message.");
      if (stop.stop_requested()) throw common::OperationCanceledError();
      throw McpDeadlineExceeded();
  }
}

ordered_json StdioMcpClient::Request(const std::string& method, const ordered_json& params, std::stop_token stop,
                                     Deadline deadline) {
  auto pending = std::make_shared<Pending>();
  int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw McpClientError(closed_reason_);
    id = next_id_++;
    pending_[id] = pending;
  }
  try {
    Send(protocol::FormatRequest(id, method, common::ToJson(params)), stop, deadline);
  } catch (...) {
    std::lock_guard lock(mutex_);
    pending_.erase(id);
    throw;
  }
  std::unique_lock lock(mutex_);
  auto done = [&] { return pending->done; };
  if (deadline) {
    answered_.wait_until(lock, stop, *deadline, done);
  } else {
    answered_.wait(lock, stop, done);
  }
  if (!pending->done) {
    pending_.erase(id);
    lock.unlock();
    // The server may stop working on it; its late answer is dropped. Sent
    // only when it goes in without waiting: the caller is done waiting.
    writer_.WriteLine(protocol::FormatNotification("notifications/cancelled",
                                                   common::ToJson(ordered_json{{"requestId", id}, {"reason", "cancelled"}})),
                      {}, std::chrono::steady_clock::now());
    if (stop.stop_requested()) throw common::OperationCanceledError();
    throw McpDeadlineExceeded();
  }
  if (pending->failure) throw McpClientError(*pending->failure);
  if (pending->error) {
    throw ErrorAnswer(method, *pending->error);
  }
  return std::move(pending->result);
}

std::vector<McpClientTool> StdioMcpClient::ListTools(std::stop_token stop, Deadline deadline) {
  return ListAllTools([&](const ordered_json& params) { return Request("tools/list", params, stop, deadline); });
}

protocol::McpCallToolResult StdioMcpClient::CallTool(const std::string& name, const ordered_json& arguments,
                                                     std::stop_token stop, Deadline deadline) {
  return ReadCallToolResult(Request("tools/call", CallToolParams(name, arguments), stop, deadline));
}

void StdioMcpClient::ReadLoop() {
  protocol::LineReader reader(child_.stdout_fd(), options_.max_line_bytes, wake_read_);
  std::string line;
  for (;;) {
    switch (reader.Next(line)) {
      case protocol::LineStatus::kLine:
        HandleLine(line);
        break;
      case protocol::LineStatus::kTooLong:
        // Never held: the connection ends here.
        FailAll("The server sent a message larger than the limit.");
        return;
      case protocol::LineStatus::kEnd:
        FailAll("The server closed its output." + LastStderrLines());
        return;
      case protocol::LineStatus::kWoken:
        return;
    }
  }
}

void StdioMcpClient::HandleLine(const std::string& line) {
  auto message = protocol::ParseJsonRpcMessage(line);
  if (auto* response = std::get_if<protocol::JsonRpcResponse>(&message)) {
    if (!response->id.is_number_integer()) return;
    std::lock_guard lock(mutex_);
    auto it = pending_.find(response->id.get<int64_t>());
    if (it == pending_.end()) return;  // cancelled or unknown
    it->second->done = true;
    it->second->result = std::move(response->result);
    it->second->error = std::move(response->error);
    pending_.erase(it);
    answered_.notify_all();
  } else if (auto* request = std::get_if<protocol::JsonRpcRequest>(&message)) {
    // Waits for room as long as it takes (Close ends the wait): reading on
    // while answers pile up would need memory without end.
    writer_.WriteLine(AnswerServerRequest(*request), {}, std::nullopt);
  } else if (std::holds_alternative<protocol::JsonRpcInvalid>(message)) {
    Debug(options_.name, "skipped a line that is no JSON-RPC message");
  }
}

void StdioMcpClient::FailAll(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (!closed_) {
    closed_ = true;
    closed_reason_ = reason;
  }
  for (auto& [id, pending] : pending_) {
    pending->done = true;
    pending->failure = reason;
  }
  pending_.clear();
  answered_.notify_all();
}

void StdioMcpClient::DrainStderr() {
  char buffer[4096];
  pollfd fds[2] = {{child_.stderr_fd(), POLLIN, 0}, {wake_read_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) break;
    ssize_t n = ::read(child_.stderr_fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string chunk(buffer, static_cast<size_t>(n));
    Debug(options_.name, "stderr: " + chunk);
    std::lock_guard lock(mutex_);
    stderr_tail_ += chunk;
    if (stderr_tail_.size() > kStderrTailBytes) stderr_tail_.erase(0, stderr_tail_.size() - kStderrTailBytes);
  }
  std::lock_guard lock(mutex_);
  stderr_ended_ = true;
  answered_.notify_all();
}

std::string StdioMcpClient::LastStderrLines() {
  std::unique_lock lock(mutex_);
  // A server that died usually said why on standard error just before; its
  // end comes a moment after the end of its output.
  answered_.wait_for(lock, kStderrEndWait, [&] { return stderr_ended_; });
  std::vector<std::string_view> lines;
  for (std::string_view line : common::SplitLines(stderr_tail_)) {
    line = common::Trim(line);
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) return "";
  const size_t first = lines.size() > kStderrTailLines ? lines.size() - kStderrTailLines : 0;
  std::string text = " Its last standard error lines:";
  for (size_t i = first; i < lines.size(); ++i) {
    text += "\n  ";
    text += common::TruncateUtf16(lines[i], kStderrLineLength);
  }
  return text;
}

std::string StdioMcpClient::StderrTail() const {
  std::lock_guard lock(mutex_);
  return stderr_tail_;
}

}  // namespace drov::infrastructure::mcp::client
