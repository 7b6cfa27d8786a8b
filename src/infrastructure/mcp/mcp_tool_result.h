#ifndef DROV_INFRASTRUCTURE_MCP_MCP_TOOL_RESULT_H_
#define DROV_INFRASTRUCTURE_MCP_MCP_TOOL_RESULT_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infrastructure/mcp/protocol/mcp_tool.h"

namespace drov::infrastructure::mcp {

/// The result helpers every Drov tool answers with: one text block whose
/// first line is "SUMMARY", the error flag set on errors only.
class McpToolResult {
 public:
  static protocol::McpCallToolResult Ok(std::string text);
  static protocol::McpCallToolResult Err(std::string text);
  /// "SUMMARY\nError (<code>): <message>" as an error result.
  static protocol::McpCallToolResult Err(std::string_view code, std::string_view message);
  /// The texts of all text blocks joined without separator; empty when none.
  static std::string TextOf(const protocol::McpCallToolResult& result);
  /// The same without a copy when there is one text block: a view of it, or
  /// of `storage` holding the joined texts.
  static std::string_view TextView(const protocol::McpCallToolResult& result, std::string& storage);
  /// The recorded arguments of a call: one compact JSON object with a string
  /// member per pair whose value is present, in order, escaped the default
  /// safe way (so & ' + < > ` and everything beyond ASCII become \uXXXX).
  static std::string BuildArgsJson(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);
};

/// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string HashString(std::string_view text);

/// Builds a tool text line by line: every line ends with LF and the whole
/// text is trimmed of white space at both ends when taken.
class ToolTextBuilder {
 public:
  ToolTextBuilder() = default;
  /// Room for a text of about `capacity` bytes, made once.
  explicit ToolTextBuilder(size_t capacity) { text_.reserve(capacity); }
  ToolTextBuilder& Line(std::string_view line = {});
  std::string Take() const&;
  /// The same, trimmed in place: a large text is not copied.
  std::string Take() &&;

 private:
  std::string text_;
};

}  // namespace drov::infrastructure::mcp

#endif  // DROV_INFRASTRUCTURE_MCP_MCP_TOOL_RESULT_H_
