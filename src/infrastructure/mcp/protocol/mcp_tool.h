#ifndef DROV_INFRASTRUCTURE_MCP_PROTOCOL_MCP_TOOL_H_
#define DROV_INFRASTRUCTURE_MCP_PROTOCOL_MCP_TOOL_H_

// What a server offers as tools and what a tool call returns: declarations
// (name, description, typed parameters), bound arguments and results made
// of content blocks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace drov::infrastructure::mcp::protocol {

/// The JSON type a tool parameter takes. `kJsonText` takes a JSON object
/// or a string holding JSON; the tool sees the object as its JSON text.
enum class McpParameterType { kString, kInteger, kJsonText };

/// One parameter of a tool, as listed in its input schema.
struct McpToolParameter {
  std::string name;
  McpParameterType type = McpParameterType::kString;
  std::string description;
  /// Listed under "required"; the server still hands an absent one to the
  /// tool as absent, so the tool answers for it in its own words.
  bool required = false;
};

/// The behaviour hints `tools/list` declares for a tool ("annotations"),
/// which clients use in their approval policies; an absent hint is not
/// written.
struct McpToolAnnotations {
  /// The tool changes nothing in its environment.
  std::optional<bool> read_only_hint;
  /// The tool may destroy or overwrite what is there (meaningful when it
  /// is not read-only).
  std::optional<bool> destructive_hint;
};

/// A tool as `tools/list` shows it; parameters in declared order.
struct McpToolDeclaration {
  std::string name;
  std::string description;
  std::vector<McpToolParameter> parameters;
  McpToolAnnotations annotations = {};
};

/// The arguments of one call, bound by name to the declared parameters: a
/// parameter is present only when the call gave it a non-null value of its
/// type. Integers fit in 32 bits.
class McpToolArguments {
 public:
  using Value = std::variant<std::string, int32_t>;

  void Set(const std::string& name, Value value) { values_[name] = std::move(value); }

  /// The string argument, absent when not given (or not a string).
  std::optional<std::string> String(const std::string& name) const;
  /// The integer argument, absent when not given (or not an integer).
  std::optional<int32_t> Integer(const std::string& name) const;

 private:
  std::map<std::string, Value> values_;
};

/// One block of a tool result. Text blocks use `text`; image and audio
/// blocks carry base64 `data` and `mime_type`; every other kind (an
/// embedded `resource`, a `resource_link`, ...) keeps the whole block as
/// its compact JSON text in `json`, so none of its fields is lost.
struct McpContentBlock {
  std::string type = "text";
  std::string text;
  std::string data;
  std::string mime_type;
  std::string json;
  /// A text, image or audio block's `annotations` and `_meta`, as compact
  /// JSON; empty when it has none.
  std::string annotations_json;
  std::string meta_json;

  /// Text, image and audio blocks have members of their own; the rest are
  /// carried as `json`.
  bool IsOtherKind() const { return type != "text" && type != "image" && type != "audio"; }
};

/// What a tool call returns: content blocks and the error flag, left unset
/// (not written) on success. A client also keeps `structuredContent` and
/// `_meta` as compact JSON; a server writes neither.
struct McpCallToolResult {
  std::vector<McpContentBlock> content;
  std::optional<bool> is_error;
  std::optional<std::string> structured_content_json;
  std::optional<std::string> meta_json;
};

/// A tool's entry point. The stop token fires when the client cancels the
/// call or the session ends; throwing common::OperationCanceledError then
/// is the expected way out.
using McpToolHandler = std::function<McpCallToolResult(const McpToolArguments&, std::stop_token)>;

/// A tool registered with the server.
struct McpServerTool {
  McpToolDeclaration declaration;
  McpToolHandler handler;
};

}  // namespace drov::infrastructure::mcp::protocol

#endif  // DROV_INFRASTRUCTURE_MCP_PROTOCOL_MCP_TOOL_H_
