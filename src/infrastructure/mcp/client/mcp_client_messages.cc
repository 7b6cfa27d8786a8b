/*
 * Builds the parameters a client sends and turns the server's JSON answers into the client's own
 * types. The functions keep no state between calls; ListAllTools drives the paging through a
 * request function its caller supplies. Answers are read leniently where a field is optional, a
 * wrongly typed one mostly counting as absent, while a result unusable as a whole raises
 * McpClientError.
 */
#include "infrastructure/mcp/client/mcp_client_messages.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/json_writer.h"
#include "infrastructure/mcp/protocol/mcp_server.h"

namespace drov::infrastructure::mcp::client {
namespace {

using nlohmann::ordered_json;

// Bounds a server that keeps inventing new cursors, which the repeat check cannot catch. The error
// text in ListAllTools spells the number out, so change both together.
constexpr int kMaxPages = 1000;

// A member of another type counts as absent: a `title` of 5 gives nullopt, not an error.
std::optional<std::string> StringMember(const ordered_json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string Compact(const ordered_json& value) {
  return common::ToJson(value, common::JsonStyle{false, common::JsonEscaping::kRelaxed});
}

/// The compact JSON of member `name`; nullopt when it is absent or null.
std::optional<std::string> MemberJson(const ordered_json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return Compact(*it);
}

/// The string member `name`, moved out of `object` (a text or an image can
/// be most of a large answer; it is not copied).
std::string TakeString(ordered_json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  // The member stays in `object` with its text moved away, so it must not be read or serialized
  // afterwards.
  return std::move(it->get_ref<std::string&>());
}

// Does not throw for a malformed block: one that is no object yields an entry with an empty type,
// so the result keeps the number and order of the server's blocks.
protocol::McpContentBlock ReadBlock(ordered_json& block) {
  protocol::McpContentBlock out;
  out.type = block.is_object() ? StringMember(block, "type").value_or("") : "";
  // Other types keep these two members inside the whole-block JSON stored below.
  if (out.type == "text" || out.type == "image" || out.type == "audio") {
    out.annotations_json = MemberJson(block, "annotations").value_or("");
    out.meta_json = MemberJson(block, "_meta").value_or("");
  }
  if (out.type == "text") {
    out.text = TakeString(block, "text");
  } else if (out.type == "image" || out.type == "audio") {
    out.data = TakeString(block, "data");
    out.mime_type = StringMember(block, "mimeType").value_or("");
  } else if (block.is_object()) {
    // An unknown type is kept whole. No string has been moved out of `block` on this path, so the
    // text is complete.
    out.json = Compact(block);
  }
  return out;
}

}  // namespace

ordered_json InitializeParams(const std::string& client_version) {
  // Offers the first supported version; ReadInitializeResult accepts any in the list, so the
  // server may choose another. The list must not be empty.
  return {{"protocolVersion", protocol::SupportedProtocolVersions().front()},
          {"capabilities", ordered_json::object()},
          {"clientInfo", {{"name", "drov"}, {"version", client_version}}}};
}

std::string ReadInitializeResult(const ordered_json& result) {
  const auto version = result.is_object() ? StringMember(result, "protocolVersion") : std::nullopt;
  const auto& supported = protocol::SupportedProtocolVersions();
  if (!version || std::find(supported.begin(), supported.end(), *version) == supported.end()) {
    throw McpClientError("The server answered with an unsupported protocol version.");
  }
  return *version;
}

// The first request has empty params and each later one carries the cursor just received. If page
// one returns cursor "a", page two is asked for with {"cursor":"a"}; should that answer "a" again,
// the listing throws. Tools gathered before a throw are discarded.
std::vector<McpClientTool> ListAllTools(const ListPage& request_page) {
  std::vector<McpClientTool> tools;
  std::set<std::string> cursors;
  std::optional<std::string> cursor;
  for (int page = 0;; ++page) {
    // Checked before the request: pages 0 to 999 are fetched, and a cursor on the last of them
    // leads here instead of to a further request.
    if (page >= kMaxPages) throw McpClientError("The server listed more than 1000 pages of tools.");
    ordered_json params = ordered_json::object();
    if (cursor) params["cursor"] = *cursor;
    ordered_json result = request_page(params);
    // A result that is no object takes the end iterator and so fails the same check as one without
    // `tools`.
    auto listed = result.is_object() ? result.find("tools") : result.end();
    if (listed == result.end() || !listed->is_array()) throw McpClientError("The tool listing has no tools array.");
    for (const auto& tool : *listed) {
      // One malformed entry does not lose the rest of the listing. An object without a string name
      // is still kept, with an empty name.
      if (!tool.is_object()) continue;
      McpClientTool out;
      out.name = StringMember(tool, "name").value_or("");
      out.description = StringMember(tool, "description");
      auto schema = tool.find("inputSchema");
      out.input_schema_json = schema == tool.end() ? "{}" : common::ToJson(*schema);
      out.title = StringMember(tool, "title");
      out.annotations_json = MemberJson(tool, "annotations");
      out.output_schema_json = MemberJson(tool, "outputSchema");
      tools.push_back(std::move(out));
    }
    cursor = StringMember(result, "nextCursor");
    if (!cursor) return tools;
    // insert reports false for a cursor seen on any earlier page, so longer cycles such as a, b, a
    // are caught too.
    if (!cursors.insert(*cursor).second) throw McpClientError("The server repeated a tool listing cursor.");
  }
}

ordered_json CallToolParams(const std::string& name, const ordered_json& arguments) {
  ordered_json params = {{"name", name}};
  // Null arguments give just {"name": ...}, with no `arguments` member at all.
  if (arguments.is_object()) params["arguments"] = arguments;
  return params;
}

// Only a non-object result throws. Missing or non-array `content` leaves the list empty, and a
// non-boolean `isError` leaves the flag at its default.
protocol::McpCallToolResult ReadCallToolResult(ordered_json result) {
  protocol::McpCallToolResult out;
  if (!result.is_object()) throw McpClientError("The tool result is not an object.");
  auto content = result.find("content");
  if (content != result.end() && content->is_array()) {
    out.content.reserve(content->size());
    // The reference is non-const because ReadBlock moves large strings out of the block; `content`
    // is not read again after this loop.
    for (auto& block : *content) out.content.push_back(ReadBlock(block));
  }
  auto is_error = result.find("isError");
  if (is_error != result.end() && is_error->is_boolean()) out.is_error = is_error->get<bool>();
  out.structured_content_json = MemberJson(result, "structuredContent");
  out.meta_json = MemberJson(result, "_meta");
  return out;
}

std::string AnswerServerRequest(const protocol::JsonRpcRequest& request) {
  // The request's own id is echoed in both answers, which lets the server match them to what it
  // asked.
  if (request.method == "ping") return protocol::FormatResult(request.id, "{}");
  return protocol::FormatError(request.id,
                               protocol::JsonRpcError{protocol::kMethodNotFound, "Method not found: " + request.method});
}

// Returns the exception rather than throwing it, leaving that to the caller. Code -32601 for
// tools/list reads "The server answered tools/list with error -32601: " followed by the server's
// own message.
McpClientError ErrorAnswer(const std::string& method, const protocol::JsonRpcError& error) {
  return McpClientError("The server answered " + method + " with error " + std::to_string(error.code) + ": " +
                        error.message);
}

}  // namespace drov::infrastructure::mcp::client
