#ifndef DROV_CLI_JSON_MCP_JSON_CONTEXT_H_
#define DROV_CLI_JSON_MCP_JSON_CONTEXT_H_

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json/mcp_cli_records.h"
#include "common/json_writer.h"
#include "domain/mcp/proxy_records.h"

namespace drov::cli::json {

/// The JSON documents of the mcp commands. One fixed writing routine per
/// record, members in declaration order under camel-case names, nothing
/// left out (absent values are null); documents are indented by two spaces
/// with LF line breaks and escaped so that they are plain ASCII. A result
/// also carries the tool's "structuredContent" and "meta" (its `_meta`), a
/// tool schema its "title", "annotations" and "outputSchema", after the
/// members every document had before. Dates,
/// durations and doubles use the invariant forms of common/time_format and
/// common/number_format. A document carries no line break after its last
/// bracket: the command adds one when it prints it.
class McpJsonContext {
 public:
  /// The writer settings every document shares.
  static common::JsonStyle Style();

  // Routines that write one record as the next value of `out`.
  static void Write(common::JsonWriter& out, const domain::mcp::JsonPayload& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpLatencyMetadata& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpProxyError& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpResult& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpToolSchema& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpServerSchema& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpSchemaError& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpSchemaManifest& value);
  static void Write(common::JsonWriter& out, const domain::mcp::McpToolSearchResult& value);
  static void Write(common::JsonWriter& out, const AuthCheckResult& value);
  static void Write(common::JsonWriter& out, const McpServerListItemJson& value);
  static void Write(common::JsonWriter& out, const McpToolListEntryJson& value);

  /// Prints the document of one record, or of a list as an array, and a
  /// line break, as it is written: a large answer is never held as a whole
  /// document.
  template <typename T>
  static void Print(std::FILE* stream, const T& value) {
    common::JsonWriter out(Style());
    out.StreamTo([stream](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stream); });
    WriteDocument(out, value);
    out.Flush();
    std::fputc('\n', stream);
    std::fflush(stream);
  }

  /// The whole document of one record, or of a list as an array.
  template <typename T>
  static std::string Serialize(const T& value) {
    common::JsonWriter out(Style());
    WriteDocument(out, value);
    return std::move(out).Take();
  }

 private:
  static void WriteOptional(common::JsonWriter& out, const std::optional<domain::mcp::JsonPayload>& value);
  template <typename T>
  static void WriteArray(common::JsonWriter& out, const std::vector<T>& values) {
    out.BeginArray();
    for (const T& value : values) Write(out, value);
    out.EndArray();
  }
  /// One record, or a list as an array: the whole document.
  template <typename T>
  static void WriteDocument(common::JsonWriter& out, const T& value) {
    Write(out, value);
  }
  template <typename T>
  static void WriteDocument(common::JsonWriter& out, const std::vector<T>& values) {
    WriteArray(out, values);
  }
};

}  // namespace drov::cli::json

#endif  // DROV_CLI_JSON_MCP_JSON_CONTEXT_H_
