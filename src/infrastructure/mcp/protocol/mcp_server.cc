#include "infrastructure/mcp/protocol/mcp_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "common/cancellation.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "infrastructure/mcp/protocol/json_rpc.h"
#include "infrastructure/mcp/protocol/line_writer.h"
#include "infrastructure/mcp/protocol/mcp_tool_json.h"

namespace drov::infrastructure::mcp::protocol {
namespace {

using nlohmann::ordered_json;

/// One accepted tool call, from arrival until it answers or is cancelled.
struct Call {
  JsonRpcId id;
  std::string key;  // IdKey(id)
  const McpServerTool* tool = nullptr;
  McpToolArguments arguments;
  std::stop_source stop;
  bool cancelled = false;  // guarded by Session::mutex
  bool started = false;    // guarded by Session::mutex
};

/// The state the reading thread shares with the call workers. Workers hold
/// it by shared pointer, so it outlives the last of them.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(const McpServerOptions& options, int out_fd) : options_(options), writer_(out_fd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read_ = fds[0];
      wake_write_ = fds[1];
    }
  }
  ~Session() {
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int wake_fd() const { return wake_read_; }
  bool write_failed() const { return writer_.failed(); }

  /// Makes the reading thread's wait return. Safe from any thread and from
  /// a stop callback.
  void Wake() const {
    if (wake_write_ < 0) return;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write_, &byte, 1);
  }

  void Write(const std::string& line) {
    if (!writer_.WriteLine(line)) Wake();
  }

  /// Queues a call and starts it when a worker slot is free.
  void Enqueue(std::shared_ptr<Call> call) {
    std::unique_lock lock(mutex_);
    open_.push_back(call);
    queue_.push_back(std::move(call));
    StartQueued(lock);
  }

  /// Cancels the open calls with this id; unknown or finished ids are
  /// ignored.
  void Cancel(const std::string& key) {
    std::unique_lock lock(mutex_);
    for (auto& call : open_) {
      if (call->key == key) CancelLocked(*call);
    }
    // A call that has not started is simply dropped.
    auto not_started = [&](const std::shared_ptr<Call>& call) { return call->key == key && !call->started; };
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), not_started), queue_.end());
    open_.erase(std::remove_if(open_.begin(), open_.end(), not_started), open_.end());
    changed_.notify_all();
  }

  void CancelAll() {
    std::unique_lock lock(mutex_);
    for (auto& call : open_) CancelLocked(*call);
    queue_.clear();
    open_.clear();
    changed_.notify_all();
  }

  /// Waits until every accepted call has answered, up to `timeout` or
  /// until `stop` is requested.
  void WaitForOpenCalls(std::chrono::milliseconds timeout, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, stop, timeout, [this] { return open_.empty(); });
  }

  /// Waits until no worker runs any more.
  void WaitForWorkers() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  static void CancelLocked(Call& call) {
    call.cancelled = true;
    call.stop.request_stop();
  }

  void StartQueued(std::unique_lock<std::mutex>& lock) {
    while (running_ < options_.max_concurrent_calls && !queue_.empty()) {
      std::shared_ptr<Call> call = std::move(queue_.front());
      queue_.pop_front();
      call->started = true;
      ++running_;
      try {
        std::thread([self = shared_from_this(), call] { self->RunCall(*call); }).detach();
      } catch (const std::exception&) {
        // No thread to be had: answer here rather than leave the call hanging.
        --running_;
        Forget(*call);
        lock.unlock();
        Write(FormatError(call->id, JsonRpcError{kInternalError, "Internal error"}));
        lock.lock();
      }
    }
  }

  void Forget(const Call& call) {
    open_.erase(std::remove_if(open_.begin(), open_.end(), [&](const auto& c) { return c.get() == &call; }),
                open_.end());
  }

  void RunCall(Call& call) {
    std::optional<std::string> line = Invoke(call);
    bool answer = false;
    {
      std::lock_guard lock(mutex_);
      answer = line.has_value() && !call.cancelled;
      Forget(call);
    }
    if (answer) Write(*line);
    std::unique_lock lock(mutex_);
    --running_;
    StartQueued(lock);
    changed_.notify_all();
  }

  // The answer line of the call, or nothing when it ended by cancellation.
  std::optional<std::string> Invoke(Call& call) {
    const std::string& name = call.tool->declaration.name;
    try {
      McpCallToolResult result = call.tool->handler(call.arguments, call.stop.get_token());
      std::string result_json = FormatCallToolResult(result);
      result = {};  // a large answer is held once as JSON, then once as the line
      return FormatResult(call.id, result_json);
    } catch (const common::OperationCanceledError&) {
      if (call.stop.stop_requested()) return std::nullopt;
      LogToolFailure(name, "The operation was canceled.");
    } catch (const std::exception& failure) {
      LogToolFailure(name, failure.what());
    } catch (...) {
      LogToolFailure(name, "unknown exception");
    }
    try {
      return FormatResult(call.id,
                          FormatCallToolResult(ErrorTextResult("An error occurred invoking '" + name + "'.")));
    } catch (const std::exception&) {
      return FormatError(call.id, JsonRpcError{kInternalError, "Internal error"});
    }
  }

  void LogToolFailure(const std::string& tool, const char* what) const {
    try {
      common::Log(common::LogLevel::kWarning, options_.log_category,
                  "Tool '" + tool + "' failed: " + what);
    } catch (const std::exception&) {
      // Out of memory while logging: the answer matters more.
    }
  }

  const McpServerOptions& options_;
  LineWriter writer_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::shared_ptr<Call>> queue_;  // accepted, not started
  std::vector<std::shared_ptr<Call>> open_;  // accepted, not answered
  size_t running_ = 0;
};

/// Handles the messages of one session on the reading thread.
class Dispatcher {
 public:
  Dispatcher(const McpServerOptions& options, const std::vector<McpServerTool>& tools,
             const std::string& tools_list, Session& session)
      : options_(options), tools_(tools), tools_list_(tools_list), session_(session) {}

  void HandleLine(std::string_view line) {
    std::visit([this](auto&& message) { Handle(std::move(message)); }, ParseJsonRpcMessage(line));
  }

  void HandleTooLong() {
    session_.Write(FormatError(nullptr, JsonRpcError{kInvalidRequest, "Invalid Request: the message exceeds " +
                                                                          std::to_string(options_.max_line_bytes) +
                                                                          " bytes"}));
  }

 private:
  void Handle(JsonRpcInvalid&& invalid) { session_.Write(FormatError(invalid.id, invalid.error)); }

  // This server sends no requests, so no answer is expected either.
  void Handle(JsonRpcResponse&&) {}

  void Handle(JsonRpcNotification&& notification) {
    if (notification.method != "notifications/cancelled" || !notification.params.is_object()) return;
    auto request_id = notification.params.find("requestId");
    if (request_id == notification.params.end() || !IsValidId(*request_id)) return;
    session_.Cancel(IdKey(*request_id));
  }

  void Handle(JsonRpcRequest&& request) {
    if (request.method == "tools/call") {
      HandleToolCall(std::move(request));
    } else if (request.method == "tools/list") {
      session_.Write(FormatResult(request.id, tools_list_));
    } else if (request.method == "ping") {
      session_.Write(FormatResult(request.id, "{}"));
    } else if (request.method == "initialize") {
      session_.Write(FormatResult(request.id, InitializeResult(request.params)));
    } else {
      session_.Write(FormatError(request.id, JsonRpcError{kMethodNotFound, "Method not found: " + request.method}));
    }
  }

  std::string InitializeResult(const ordered_json& params) const {
    std::string version = SupportedProtocolVersions().front();
    if (params.is_object()) {
      auto asked = params.find("protocolVersion");
      if (asked != params.end() && asked->is_string()) {
        const auto& supported = SupportedProtocolVersions();
        if (std::find(supported.begin(), supported.end(), asked->get_ref<const std::string&>()) != supported.end()) {
          version = asked->get<std::string>();
        }
      }
    }
    common::JsonWriter writer;
    writer.BeginObject()
        .Member("protocolVersion", version)
        .Key("capabilities")
        .BeginObject()
        .Key("tools")
        .BeginObject()
        .EndObject()
        .EndObject()
        .Key("serverInfo")
        .BeginObject()
        .Member("name", options_.name)
        .Member("version", options_.version)
        .EndObject()
        .EndObject();
    return std::move(writer).Take();
  }

  void HandleToolCall(JsonRpcRequest&& request) {
    const ordered_json& params = request.params;
    auto name = params.is_object() ? params.find("name") : params.end();
    if (!params.is_object() || name == params.end() || !name->is_string()) {
      InvalidParams(request.id, "Invalid params: \"name\" must be a string");
      return;
    }
    const std::string& tool_name = name->get_ref<const std::string&>();
    const McpServerTool* tool = Find(tool_name);
    if (tool == nullptr) {
      InvalidParams(request.id, "Unknown tool: " + tool_name);
      return;
    }
    auto arguments = params.find("arguments");
    const ordered_json none;
    const ordered_json& given = arguments == params.end() ? none : *arguments;
    if (!given.is_null() && !given.is_object()) {
      InvalidParams(request.id, "Invalid params: \"arguments\" must be an object");
      return;
    }
    auto call = std::make_shared<Call>();
    if (auto error = BindToolArguments(tool->declaration, given, call->arguments)) {
      session_.Write(FormatResult(request.id, FormatCallToolResult(ErrorTextResult(std::move(*error)))));
      return;
    }
    call->key = IdKey(request.id);
    call->id = std::move(request.id);
    call->tool = tool;
    session_.Enqueue(std::move(call));
  }

  void InvalidParams(const JsonRpcId& id, std::string message) {
    session_.Write(FormatError(id, JsonRpcError{kInvalidParams, std::move(message)}));
  }

  const McpServerTool* Find(const std::string& name) const {
    for (const auto& tool : tools_) {
      if (tool.declaration.name == name) return &tool;
    }
    return nullptr;
  }

  const McpServerOptions& options_;
  const std::vector<McpServerTool>& tools_;
  const std::string& tools_list_;
  Session& session_;
};

std::vector<McpToolDeclaration> Declarations(const std::vector<McpServerTool>& tools) {
  std::vector<McpToolDeclaration> declarations;
  for (const auto& tool : tools) declarations.push_back(tool.declaration);
  return declarations;
}

}  // namespace

McpServer::McpServer(McpServerOptions options, std::vector<McpServerTool> tools)
    : options_(std::move(options)),
      tools_(std::move(tools)),
      tools_list_result_(FormatToolsListResult(Declarations(tools_))) {}

void McpServer::Serve(int in_fd, int out_fd, std::stop_token stop) const {
  auto session = std::make_shared<Session>(options_, out_fd);
  Dispatcher dispatcher(options_, tools_, tools_list_result_, *session);
  LineReader reader(in_fd, options_.max_line_bytes, session->wake_fd());
  std::stop_callback on_stop(stop, [&session] { session->Wake(); });

  std::string line;
  for (;;) {
    LineStatus status = reader.Next(line);
    if (status == LineStatus::kEnd || status == LineStatus::kWoken) break;
    if (status == LineStatus::kTooLong) {
      dispatcher.HandleTooLong();
    } else {
      dispatcher.HandleLine(line);
    }
    if (session->write_failed()) break;
  }
  session->WaitForOpenCalls(options_.drain_timeout, stop);
  session->CancelAll();
  session->WaitForWorkers();
}

}  // namespace drov::infrastructure::mcp::protocol
