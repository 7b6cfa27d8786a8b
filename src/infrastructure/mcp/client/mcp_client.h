#ifndef DROV_INFRASTRUCTURE_MCP_CLIENT_MCP_CLIENT_H_
#define DROV_INFRASTRUCTURE_MCP_CLIENT_MCP_CLIENT_H_

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/mcp/protocol/mcp_tool.h"

namespace drov::infrastructure::mcp::client {

/// A failure of the connection or of the protocol: the server could not be
/// started, closed its output, answered with a JSON-RPC error or broke the
/// protocol. The message is for logs; it never holds a secret.
class McpClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The caller's deadline passed before the answer came. Distinct from the
/// caller's cancellation (common::OperationCanceledError).
class McpDeadlineExceeded : public McpClientError {
 public:
  McpDeadlineExceeded() : McpClientError("The deadline passed before the server answered.") {}
};

/// When a caller gives up waiting; absent means no limit of the caller's.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

/// One tool as an upstream server lists it.
struct McpClientTool {
  std::string name;
  std::optional<std::string> description;
  /// The input schema's JSON text as received, written compactly.
  std::string input_schema_json;
  /// `title`, and `annotations` and `outputSchema` as compact JSON, when
  /// the server lists them.
  std::optional<std::string> title;
  std::optional<std::string> annotations_json;
  std::optional<std::string> output_schema_json;
};

/// A connected MCP client. Calls may overlap from several threads; closing
/// (destruction) ends the session and stops a child server.
class IMcpClient {
 public:
  virtual ~IMcpClient() = default;

  /// Every tool of the server, following `nextCursor` page by page.
  virtual std::vector<McpClientTool> ListTools(std::stop_token stop, Deadline deadline) = 0;

  /// Calls a tool with an argument object (null for none). A cancelled call
  /// tells the server so and throws common::OperationCanceledError.
  virtual protocol::McpCallToolResult CallTool(const std::string& name, const nlohmann::ordered_json& arguments,
                                               std::stop_token stop, Deadline deadline) = 0;

  /// Ends the session now: waiting calls fail, a child server is stopped.
  /// Idempotent and safe while other threads use the client.
  virtual void Close() = 0;

  /// False once the connection itself is gone (closed, the server's output
  /// ended, the session was lost); a failed call alone leaves it open.
  virtual bool IsOpen() const = 0;
};

}  // namespace drov::infrastructure::mcp::client

#endif  // DROV_INFRASTRUCTURE_MCP_CLIENT_MCP_CLIENT_H_
