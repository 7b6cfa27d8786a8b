#ifndef DROV_INFRASTRUCTURE_MCP_CLIENT_MCP_CLIENT_MESSAGES_H_
#define DROV_INFRASTRUCTURE_MCP_CLIENT_MCP_CLIENT_MESSAGES_H_

// What every client transport says and reads the same way: the initialize
// handshake's parameters and answer, the paged tool listing, tool calls and
// the answers to a server's own requests. The transports differ only in how
// a message travels.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/mcp/client/mcp_client.h"
#include "infrastructure/mcp/protocol/json_rpc.h"

namespace drov::infrastructure::mcp::client {

/// The params of `initialize` from a client of this version.
nlohmann::ordered_json InitializeParams(const std::string& client_version);

/// The protocol version of an `initialize` result; throws McpClientError
/// when it is missing or not one this client speaks.
std::string ReadInitializeResult(const nlohmann::ordered_json& result);

/// Sends one `tools/list` request and returns its result.
using ListPage = std::function<nlohmann::ordered_json(const nlohmann::ordered_json& params)>;

/// Every tool, following `nextCursor` page by page; throws McpClientError on
/// a result without a tools array, a repeated cursor or over 1000 pages.
std::vector<McpClientTool> ListAllTools(const ListPage& request_page);

/// The params of `tools/call`; `arguments` other than an object are left out.
nlohmann::ordered_json CallToolParams(const std::string& name, const nlohmann::ordered_json& arguments);

/// A `tools/call` result's content blocks, error flag, structured content
/// and `_meta`. Takes the result by value and moves its texts out.
protocol::McpCallToolResult ReadCallToolResult(nlohmann::ordered_json result);

/// The message that answers a server's request: `{}` for `ping`, "method not
/// found" for anything else (this client offers no capabilities).
std::string AnswerServerRequest(const protocol::JsonRpcRequest& request);

/// The failure of a request answered with a JSON-RPC error.
McpClientError ErrorAnswer(const std::string& method, const protocol::JsonRpcError& error);

}  // namespace drov::infrastructure::mcp::client

#endif  // DROV_INFRASTRUCTURE_MCP_CLIENT_MCP_CLIENT_MESSAGES_H_
