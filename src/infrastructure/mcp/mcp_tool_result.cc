#include "infrastructure/mcp/mcp_tool_result.h"

#include "common/json_writer.h"
#include "common/sha256.h"
#include "common/text.h"

namespace drov::infrastructure::mcp {

using protocol::McpCallToolResult;
using protocol::McpContentBlock;

McpCallToolResult McpToolResult::Ok(std::string text) {
  McpCallToolResult result;
  result.content.push_back(McpContentBlock{"text", std::move(text), "", ""});
  return result;
}

McpCallToolResult McpToolResult::Err(std::string text) {
  McpCallToolResult result = Ok(std::move(text));
  result.is_error = true;
  return result;
}

McpCallToolResult McpToolResult::Err(std::string_view code, std::string_view message) {
  std::string text = "SUMMARY\nError (";
  text += code;
  text += "): ";
  text += message;
  return Err(std::move(text));
}

std::string McpToolResult::TextOf(const McpCallToolResult& result) {
  std::string text;
  for (const auto& block : result.content) {
    if (block.type == "text") text += block.text;
  }
  return text;
}

std::string_view McpToolResult::TextView(const McpCallToolResult& result, std::string& storage) {
  const McpContentBlock* only = nullptr;
  size_t texts = 0;
  for (const auto& block : result.content) {
    if (block.type == "text") {
      only = &block;
      ++texts;
    }
  }
  if (texts == 1) return only->text;
  storage = TextOf(result);
  return storage;
}

std::string McpToolResult::BuildArgsJson(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs) {
  common::JsonWriter writer(common::JsonStyle::Compact());
  writer.BeginObject();
  for (const auto& [name, value] : pairs) {
    if (value) writer.Member(name, *value);
  }
  writer.EndObject();
  return std::move(writer).Take();
}

std::string HashString(std::string_view text) { return common::Sha256Hex(text); }

ToolTextBuilder& ToolTextBuilder::Line(std::string_view line) {
  text_ += line;
  text_ += '\n';
  return *this;
}

std::string ToolTextBuilder::Take() const& { return std::string(common::Trim(text_)); }

std::string ToolTextBuilder::Take() && {
  text_.resize(common::TrimEnd(text_).size());
  text_.erase(0, text_.size() - common::TrimStart(text_).size());
  return std::move(text_);
}

}  // namespace drov::infrastructure::mcp
