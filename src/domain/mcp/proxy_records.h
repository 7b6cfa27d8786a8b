#ifndef DROV_DOMAIN_MCP_PROXY_RECORDS_H_
#define DROV_DOMAIN_MCP_PROXY_RECORDS_H_

// The records the MCP proxy passes between its parts: one proxied call, its
// result with latency and classified error, and the schema manifest of the
// configured servers. Plain values compared over every field.

#include <optional>
#include <string>
#include <vector>

#include "common/time_format.h"
#include "domain/mcp/compression_hint.h"

namespace drov::domain::mcp {

/// A JSON document carried as its text, exactly as produced. Holders never
/// parse it; two payloads are equal when their texts are.
struct JsonPayload {
  std::string raw_json;
  friend bool operator==(const JsonPayload&, const JsonPayload&) = default;
};

/// When a proxied call started and how long it took (zero for a request
/// refused before it was sent).
struct McpLatencyMetadata {
  common::DateTimeOffset started_at;
  common::Ticks elapsed{0};
  friend bool operator==(const McpLatencyMetadata&, const McpLatencyMetadata&) = default;
};

/// The classified failure of one proxied operation. `code` is one of
/// "InvalidRequest", "UnknownServer", "AuthRequired", "Timeout",
/// "ConnectionFailed", "ToolInvocationFailed", "RemoteToolError".
struct McpProxyError {
  std::string code;
  std::string message;
  std::optional<std::string> server_name;
  std::optional<std::string> tool_name;
  /// With "AuthRequired" for a server of the browser sign-in: the scopes
  /// (space-separated) it refused the call for want of, for a sign-in that
  /// asks for them (step-up).
  std::optional<std::string> required_scope;
  friend bool operator==(const McpProxyError&, const McpProxyError&) = default;
};

/// One call of one upstream tool. Names are empty when the caller had none;
/// `arguments` is the text of a JSON object ("{}" when none were given).
struct McpProxyRequest {
  std::string server_name;
  std::string tool_name;
  JsonPayload arguments{"{}"};
  std::optional<CompressionHint> compression_hint;
  /// How long the caller waits for the answer; absent: the server's request
  /// time-out, else the dispatcher's default bound.
  std::optional<common::Ticks> timeout;
  friend bool operator==(const McpProxyRequest&, const McpProxyRequest&) = default;
};

/// The outcome of one proxied call. Producers set `is_error` and `error`
/// together; readers treat a failure without an error as
/// "ToolInvocationFailed".
struct McpResult {
  std::string server_name;
  std::string tool_name;
  /// The tool's content blocks as a JSON array; "{}" when the call failed
  /// before the tool answered.
  JsonPayload raw_response{"{}"};
  /// What the agent or user is shown; empty when the tool never answered.
  std::string compressed_response;
  McpLatencyMetadata latency;
  bool is_error = false;
  std::optional<McpProxyError> error;
  /// The tool result's `structuredContent` and `_meta`, as JSON, when the
  /// server sent them.
  std::optional<JsonPayload> structured_content;
  std::optional<JsonPayload> meta;
  friend bool operator==(const McpResult&, const McpResult&) = default;
};

/// One upstream tool as its server describes it.
struct McpToolSchema {
  std::string name;
  std::string description;  // may be empty
  JsonPayload input_schema;
  /// What the server lists beside: a display title, behaviour hints
  /// (`readOnlyHint`, ...) and the schema of structured results; absent when
  /// it gives none.
  std::optional<std::string> title;
  std::optional<JsonPayload> annotations;
  std::optional<JsonPayload> output_schema;
  friend bool operator==(const McpToolSchema&, const McpToolSchema&) = default;
};

/// One server's tools, in the order the server listed them.
struct McpServerSchema {
  std::string server_name;
  std::vector<McpToolSchema> tools;
  friend bool operator==(const McpServerSchema&, const McpServerSchema&) = default;
};

/// Why one server (or "(config)", the configuration itself) is missing from
/// a manifest. `code` is "SchemaUnavailable", "InvalidRequest" or the proxy
/// code of the failed connection.
struct McpSchemaError {
  std::string server_name;
  std::string code;
  std::string message;
  friend bool operator==(const McpSchemaError&, const McpSchemaError&) = default;
};

/// The tools of the configured servers as one snapshot. A server is in
/// `servers` or in `errors`, never both; `errors` is absent when nothing
/// failed.
struct McpSchemaManifest {
  std::vector<McpServerSchema> servers;
  std::optional<std::vector<McpSchemaError>> errors;
  friend bool operator==(const McpSchemaManifest&, const McpSchemaManifest&) = default;
};

/// Which tool schemas a caller wants: those of one server only (named in
/// any letter case) or of every server, each listed within `timeout` (absent:
/// the server's request time-out, else the dispatcher's default bound).
struct McpSchemaQuery {
  std::optional<std::string> server;
  std::optional<common::Ticks> timeout;
};

/// One tool that matched a search; `score` is above 0 and at most 1.6.
struct McpToolSearchResult {
  std::string server_name;
  std::string tool_name;
  std::string description;
  double score = 0;
  friend bool operator==(const McpToolSearchResult&, const McpToolSearchResult&) = default;
};

}  // namespace drov::domain::mcp

#endif  // DROV_DOMAIN_MCP_PROXY_RECORDS_H_
