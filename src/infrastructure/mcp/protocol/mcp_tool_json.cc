#include "infrastructure/mcp/protocol/mcp_tool_json.h"

#include <limits>

#include "common/json_writer.h"

namespace drov::infrastructure::mcp::protocol {
namespace {

using nlohmann::ordered_json;

void WriteType(common::JsonWriter& writer, McpParameterType type) {
  writer.Key("type");
  switch (type) {
    case McpParameterType::kInteger:
      writer.String("integer");
      break;
    case McpParameterType::kJsonText:
      writer.BeginArray().String("object").String("string").EndArray();
      break;
    case McpParameterType::kString:
      writer.String("string");
      break;
  }
}

std::optional<int32_t> AsInt32(const ordered_json& value) {
  if (value.is_number_unsigned()) {
    auto v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  return std::nullopt;
}

}  // namespace

std::string FormatToolsListResult(const std::vector<McpToolDeclaration>& tools) {
  common::JsonWriter writer;
  writer.BeginObject().Key("tools").BeginArray();
  for (const auto& tool : tools) {
    writer.BeginObject().Member("name", tool.name).Member("description", tool.description);
    writer.Key("inputSchema").BeginObject().Member("type", "object").Key("properties").BeginObject();
    for (const auto& parameter : tool.parameters) {
      writer.Key(parameter.name).BeginObject();
      WriteType(writer, parameter.type);
      writer.Member("description", parameter.description).EndObject();
    }
    writer.EndObject().Key("required").BeginArray();
    for (const auto& parameter : tool.parameters) {
      if (parameter.required) writer.String(parameter.name);
    }
    writer.EndArray().EndObject();
    const McpToolAnnotations& hints = tool.annotations;
    if (hints.read_only_hint || hints.destructive_hint) {
      writer.Key("annotations").BeginObject();
      if (hints.read_only_hint) writer.Member("readOnlyHint", *hints.read_only_hint);
      if (hints.destructive_hint) writer.Member("destructiveHint", *hints.destructive_hint);
      writer.EndObject();
    }
    writer.EndObject();
  }
  writer.EndArray().EndObject();
  return std::move(writer).Take();
}

std::optional<std::string> BindToolArguments(const McpToolDeclaration& tool, const ordered_json& arguments,
                                             McpToolArguments& out) {
  if (!arguments.is_object()) return std::nullopt;
  for (const auto& parameter : tool.parameters) {
    auto it = arguments.find(parameter.name);
    if (it == arguments.end() || it->is_null()) continue;
    if (parameter.type == McpParameterType::kString) {
      if (!it->is_string()) {
        return "Invalid arguments for '" + tool.name + "': '" + parameter.name + "' must be a string.";
      }
      out.Set(parameter.name, it->get<std::string>());
    } else if (parameter.type == McpParameterType::kJsonText) {
      if (!it->is_string() && !it->is_object()) {
        return "Invalid arguments for '" + tool.name + "': '" + parameter.name +
               "' must be a JSON object or a string holding one.";
      }
      out.Set(parameter.name, it->is_string() ? it->get<std::string>() : common::ToJson(*it));
    } else {
      auto value = AsInt32(*it);
      if (!value) {
        return "Invalid arguments for '" + tool.name + "': '" + parameter.name + "' must be an integer.";
      }
      out.Set(parameter.name, *value);
    }
  }
  return std::nullopt;
}

std::string FormatCallToolResult(const McpCallToolResult& result) {
  size_t size = 64;
  for (const auto& block : result.content) size += block.text.size() + block.text.size() / 8 + block.data.size() + 64;
  common::JsonWriter writer;
  writer.Reserve(size);
  writer.BeginObject().Key("content").BeginArray();
  for (const auto& block : result.content) {
    writer.BeginObject().Member("type", block.type);
    if (block.type == "text") {
      writer.Member("text", block.text);
    } else if (block.type == "image" || block.type == "audio") {
      writer.Member("data", block.data).Member("mimeType", block.mime_type);
    }
    writer.EndObject();
  }
  writer.EndArray();
  if (result.is_error) writer.Member("isError", *result.is_error);
  writer.EndObject();
  return std::move(writer).Take();
}

McpCallToolResult ErrorTextResult(std::string text) {
  McpCallToolResult result;
  result.content.push_back(McpContentBlock{"text", std::move(text), "", ""});
  result.is_error = true;
  return result;
}

}  // namespace drov::infrastructure::mcp::protocol
