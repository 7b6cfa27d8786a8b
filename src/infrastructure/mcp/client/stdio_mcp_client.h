#ifndef DROV_INFRASTRUCTURE_MCP_CLIENT_STDIO_MCP_CLIENT_H_
#define DROV_INFRASTRUCTURE_MCP_CLIENT_STDIO_MCP_CLIENT_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/mcp/client/child_process.h"
#include "infrastructure/mcp/client/mcp_client.h"
#include "infrastructure/mcp/client/pipe_writer.h"
#include "infrastructure/mcp/protocol/json_rpc.h"

namespace drov::infrastructure::mcp::client {

/// How to start a server over its standard streams.
struct StdioClientOptions {
  std::string command;
  std::vector<std::string> arguments;
  /// The server's name, for log entries.
  std::string name;
  /// Longest upstream line; a longer one closes the connection.
  size_t max_line_bytes = 64u * 1024u * 1024u;
  /// The initialize handshake's own limit; running out is a failure, not a
  /// time-out of the caller.
  std::chrono::milliseconds initialize_timeout{60000};
  std::string client_version;
  /// Variables the server gets besides HOME, LOGNAME, PATH, SHELL, TERM and
  /// USER, which come from Drov's own environment; nothing else does.
  std::vector<std::pair<std::string, std::string>> environment;
};

/// An MCP client over a child process's standard streams. Requests overlap
/// and are matched to answers by id. The server's own requests get `{}` for
/// `ping` and -32601 otherwise; its notifications and non-JSON lines are
/// skipped. When the server's output ends, every waiting call fails at once,
/// with the last lines the server wrote to standard error in the reason.
/// Standard error is drained all the time and logged at Debug. Every write
/// to the server waits for room in its input only as long as the caller's
/// stop token and deadline allow, so a server that stops reading (while it
/// floods requests of its own, say) cannot hold a caller. Destruction
/// closes the session and stops the child (input closed, SIGTERM, SIGKILL,
/// 2 s apart; SIGTERM at once when the server was not reading its input).
class StdioMcpClient : public IMcpClient {
 public:
  /// Starts the program and runs the handshake (initialize, then
  /// notifications/initialized). Throws McpClientError (start failure,
  /// refused version, handshake over its limit), McpDeadlineExceeded or
  /// common::OperationCanceledError; the child is stopped at once then.
  static std::unique_ptr<StdioMcpClient> Connect(const StdioClientOptions& options, std::stop_token stop,
                                                 Deadline deadline);
  ~StdioMcpClient() override;

  std::vector<McpClientTool> ListTools(std::stop_token stop, Deadline deadline) override;
  protocol::McpCallToolResult CallTool(const std::string& name, const nlohmann::ordered_json& arguments,
                                       std::stop_token stop, Deadline deadline) override;
  void Close() override;
  bool IsOpen() const override;

  /// The protocol version the server agreed to.
  const std::string& protocol_version() const { return protocol_version_; }

 private:
  struct Pending;

  explicit StdioMcpClient(const StdioClientOptions& options);
  void Handshake(std::stop_token stop, Deadline deadline);
  /// Writes one message; throws McpClientError when the server's input is
  /// gone, McpDeadlineExceeded or common::OperationCanceledError when the
  /// caller stops waiting for room.
  void Send(std::string_view message, std::stop_token stop, Deadline deadline);
  /// Sends a request and waits for its result (throws on an error answer).
  nlohmann::ordered_json Request(const std::string& method, const nlohmann::ordered_json& params,
                                 std::stop_token stop, Deadline deadline);
  void ReadLoop();
  void DrainStderr();
  void HandleLine(const std::string& line);
  void FailAll(const std::string& reason);
  std::string StderrTail() const;
  /// The last few non-blank lines of standard error, for a failure's
  /// reason, once standard error has ended (or after a short wait).
  std::string LastStderrLines();

  StdioClientOptions options_;
  ChildProcess child_;
  PipeWriter writer_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::string protocol_version_;

  mutable std::mutex mutex_;
  std::condition_variable_any answered_;
  int64_t next_id_ = 1;
  std::map<int64_t, std::shared_ptr<Pending>> pending_;
  bool closed_ = false;
  std::string closed_reason_;
  std::string stderr_tail_;
  bool stderr_ended_ = false;

  std::mutex close_mutex_;
  bool stopped_ = false;
  std::thread reader_;
  std::thread stderr_reader_;
};

}  // namespace drov::infrastructure::mcp::client

#endif  // DROV_INFRASTRUCTURE_MCP_CLIENT_STDIO_MCP_CLIENT_H_
