#include "cli/json/mcp_json_context.h"

#include "common/time_format.h"

namespace drov::cli::json {

namespace dm = domain::mcp;
using common::JsonWriter;

common::JsonStyle McpJsonContext::Style() {
  common::JsonStyle style = common::JsonStyle::Indented();
  style.escaping = common::JsonEscaping::kDefaultSafe;
  style.newline = "\n";
  style.omit_null_members = false;
  return style;
}

void McpJsonContext::Write(JsonWriter& out, const dm::JsonPayload& value) {
  out.BeginObject().Member("rawJson", value.raw_json).EndObject();
}

void McpJsonContext::WriteOptional(JsonWriter& out, const std::optional<dm::JsonPayload>& value) {
  if (value) {
    Write(out, *value);
  } else {
    out.Null();
  }
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpLatencyMetadata& value) {
  out.BeginObject();
  // Written as the date's own characters: the offset's "+" is not escaped
  // the way a "+" inside free text is.
  out.Key("startedAt").Raw("\"" + common::FormatIso8601(value.started_at) + "\"");
  out.Member("elapsed", common::FormatTimeSpan(value.elapsed));
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpProxyError& value) {
  out.BeginObject();
  out.Member("code", value.code);
  out.Member("message", value.message);
  out.Member("serverName", value.server_name);
  out.Member("toolName", value.tool_name);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpResult& value) {
  out.BeginObject();
  out.Member("serverName", value.server_name);
  out.Member("toolName", value.tool_name);
  out.Key("rawResponse");
  Write(out, value.raw_response);
  out.Member("compressedResponse", value.compressed_response);
  out.Key("latency");
  Write(out, value.latency);
  out.Member("isError", value.is_error);
  out.Key("error");
  if (value.error) {
    Write(out, *value.error);
  } else {
    out.Null();
  }
  out.Key("structuredContent");
  WriteOptional(out, value.structured_content);
  out.Key("meta");
  WriteOptional(out, value.meta);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpToolSchema& value) {
  out.BeginObject();
  out.Member("name", value.name);
  out.Member("description", value.description);
  out.Key("inputSchema");
  Write(out, value.input_schema);
  out.Member("title", value.title);
  out.Key("annotations");
  WriteOptional(out, value.annotations);
  out.Key("outputSchema");
  WriteOptional(out, value.output_schema);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpServerSchema& value) {
  out.BeginObject();
  out.Member("serverName", value.server_name);
  out.Key("tools");
  WriteArray(out, value.tools);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpSchemaError& value) {
  out.BeginObject();
  out.Member("serverName", value.server_name);
  out.Member("code", value.code);
  out.Member("message", value.message);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpSchemaManifest& value) {
  out.BeginObject();
  out.Key("servers");
  WriteArray(out, value.servers);
  out.Key("errors");
  if (value.errors) {
    WriteArray(out, *value.errors);
  } else {
    out.Null();
  }
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const dm::McpToolSearchResult& value) {
  out.BeginObject();
  out.Member("serverName", value.server_name);
  out.Member("toolName", value.tool_name);
  out.Member("description", value.description);
  out.Member("score", value.score);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const AuthCheckResult& value) {
  out.BeginObject();
  out.Member("server", value.server);
  out.Member("authMode", value.auth_mode);
  out.Member("passed", value.passed);
  out.Member("error", value.error);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const McpServerListItemJson& value) {
  out.BeginObject();
  out.Member("name", value.name);
  out.Member("transport", value.transport);
  out.Member("endpoint", value.endpoint);
  out.Member("auth", value.auth);
  out.Member("hasTls", value.has_tls);
  out.EndObject();
}

void McpJsonContext::Write(JsonWriter& out, const McpToolListEntryJson& value) {
  out.BeginObject();
  out.Member("serverName", value.server_name);
  out.Member("toolName", value.tool_name);
  out.Member("description", value.description);
  out.EndObject();
}

}  // namespace drov::cli::json
