#include "infrastructure/mcp/tools/drov_mcp_tool.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "common/cancellation.h"
#include "common/diagnostic_redaction.h"
#include "common/json_parse.h"
#include "common/log.h"
#include "common/number_format.h"
#include "common/text.h"
#include "domain/mcp/mcp_auth_display_name.h"
#include "infrastructure/mcp/mcp_tool_result.h"

namespace drov::infrastructure::mcp::tools {

namespace dm = domain::mcp;
using nlohmann::ordered_json;
using protocol::McpCallToolResult;

namespace {

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Tools.DrovMcpTool";

void Log(common::LogLevel level, const std::string& message) { common::Log(level, kLogCategory, message); }

std::string Milliseconds(common::Ticks elapsed) {
  return std::to_string(std::llround(std::chrono::duration<double, std::milli>(elapsed).count()));
}

bool Blank(const std::optional<std::string>& text) { return !text || common::IsNullOrWhiteSpace(*text); }

McpCallToolResult Invalid(std::string message) { return McpToolResult::Err("InvalidRequest", message); }

std::optional<std::string> StringOrNull(const ordered_json& element, const char* name) {
  auto it = element.find(name);
  if (it == element.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("'") + name + "' must be a string.");
  return it->get<std::string>();
}

/// The first `max_length` UTF-16 units and "..." when the text is longer.
std::string Truncate(const std::string& text, size_t max_length) {
  if (common::Utf16Length(text) <= max_length) return text;
  return std::string(common::TruncateUtf16(text, max_length)) + "...";
}

McpCallToolResult FormatInvokeResult(dm::McpResult result, std::optional<dm::CompressionHint> hint) {
  if (result.is_error) {
    return McpToolResult::Err(result.error ? result.error->code : "ToolInvocationFailed",
                              result.error ? result.error->message : "Tool invocation failed.");
  }
  // Only the text is shown: the raw blocks go before the text is built, so
  // a large answer is held twice at most.
  std::string().swap(result.raw_response.raw_json);
  const std::string ms = Milliseconds(result.latency.elapsed);
  ToolTextBuilder text(result.compressed_response.size() + 256);
  text.Line("SUMMARY")
      .Line("Tool '" + result.tool_name + "' on '" + result.server_name + "' completed in " + ms + "ms.")
      .Line()
      .Line("DETAILS")
      .Line(result.compressed_response);
  std::string().swap(result.compressed_response);
  // The raw forms keep what the text blocks may not carry: the tool's
  // structured result and its metadata.
  if (hint == dm::CompressionHint::kRaw || hint == dm::CompressionHint::kStructured) {
    if (result.structured_content) text.Line("STRUCTURED").Line(result.structured_content->raw_json);
    if (result.meta) text.Line("META").Line(result.meta->raw_json);
  }
  text.Line("STATS").Line("duration=" + ms + "ms");
  return McpToolResult::Ok(std::move(text).Take());
}

}  // namespace

struct DrovMcpTool::Arguments {
  std::string action;
  std::optional<std::string> server;
  std::optional<std::string> tool;
  std::optional<std::string> arguments;
  std::optional<std::string> hint;
  std::optional<std::string> requests;
  std::optional<std::string> query;
};

DrovMcpTool::DrovMcpTool(DrovMcpToolServices services, const application::ports::ISessionResolver& resolver,
                         const application::ports::IEvidenceLedger& ledger, const McpRuntimeOptions& runtime_options)
    : services_(std::move(services)),
      runtime_options_(runtime_options),
      evidence_(resolver, ledger, std::string(kLogCategory), "drov_mcp session not resolved: ") {}

McpCallToolResult DrovMcpTool::Call(const protocol::McpToolArguments& given, std::stop_token stop) const {
  Stopwatch stopwatch;
  const Arguments arguments{given.String("action").value_or(""), given.String("server"),    given.String("tool"),
                            given.String("arguments"),           given.String("hint"),      given.String("requests"),
                            given.String("query")};
  // Upstream tools can change things, so read-only covers the calls.
  if (runtime_options_.read_only && (arguments.action == "invoke" || arguments.action == "batch")) {
    return McpToolResult::Err("SUMMARY\nRead-only mode: action '" + arguments.action + "' is not permitted.");
  }
  McpCallToolResult result;
  try {
    result = Dispatch(arguments, stop);
  } catch (const common::OperationCanceledError&) {
    if (stop.stop_requested()) throw;
    Log(common::LogLevel::kWarning, "drov_mcp unexpected exception for action '" + arguments.action + "'");
    result = Invalid("Unexpected error processing action '" + arguments.action + "'.");
  } catch (const std::exception& error) {
    Log(common::LogLevel::kWarning,
        "drov_mcp unexpected exception for action '" + arguments.action + "'\n" + error.what());
    result = Invalid("Unexpected error processing action '" + arguments.action + "'.");
  }
  // Secrets of upstream answers reach neither the agent nor the record.
  for (auto& block : result.content) common::RedactDiagnosticInPlace(block.text);
  try {
    std::string joined;
    evidence_.Record(kName,
                     McpToolResult::BuildArgsJson({{"action", arguments.action},
                                                   {"server", arguments.server},
                                                   {"tool", arguments.tool},
                                                   {"hint", arguments.hint},
                                                   {"query", arguments.query}}),
                     McpToolResult::TextView(result, joined), stopwatch, stop);
  } catch (const std::exception& error) {
    Log(common::LogLevel::kWarning, std::string("drov_mcp evidence recording failed\n") + error.what());
  }
  return result;
}

McpCallToolResult DrovMcpTool::Dispatch(const Arguments& arguments, std::stop_token stop) const {
  if (arguments.action == "invoke") return Invoke(arguments, stop);
  if (arguments.action == "batch") return Batch(arguments, stop);
  if (arguments.action == "schema") return Schema(arguments, stop);
  if (arguments.action == "search") return Search(arguments, stop);
  if (arguments.action == "auth_check") return AuthCheck(arguments, stop);
  return Invalid("Unknown action '" + arguments.action +
                 "'. Valid actions: invoke, batch, schema, search, auth_check.");
}

McpCallToolResult DrovMcpTool::Invoke(const Arguments& arguments, std::stop_token stop) const {
  if (Blank(arguments.server)) return Invalid("'server' is required for invoke.");
  if (Blank(arguments.tool)) return Invalid("'tool' is required for invoke.");
  dm::McpProxyRequest request;
  request.server_name = *arguments.server;
  request.tool_name = *arguments.tool;
  request.arguments.raw_json = arguments.arguments.value_or("{}");
  request.compression_hint = dm::ParseCompressionHint(arguments.hint);
  return FormatInvokeResult(services_.proxy().Invoke(request, stop), request.compression_hint);
}

std::vector<dm::McpProxyRequest> DrovMcpTool::ParseBatchRequests(const std::string& text) {
  ordered_json root = common::ParseJsonStrict(text, common::kProtocolJsonMaxDepth);
  if (!root.is_array()) throw std::invalid_argument("Batch requests must be a JSON array.");
  std::vector<dm::McpProxyRequest> requests;
  for (const auto& element : root) {
    if (!element.is_object() || !element.contains("server") || !element.contains("tool")) {
      throw std::invalid_argument("Each batch request must be an object with server and tool.");
    }
    dm::McpProxyRequest request;
    request.server_name = StringOrNull(element, "server").value_or("");
    request.tool_name = StringOrNull(element, "tool").value_or("");
    auto given = element.find("arguments");
    if (given == element.end()) {
      request.arguments.raw_json = "{}";
    } else {
      request.arguments.raw_json = given->is_string() ? given->get<std::string>() : given->dump();
    }
    request.compression_hint = dm::ParseCompressionHint(StringOrNull(element, "hint"));
    requests.push_back(std::move(request));
  }
  return requests;
}

McpCallToolResult DrovMcpTool::Batch(const Arguments& arguments, std::stop_token stop) const {
  if (Blank(arguments.requests)) return Invalid("'requests' is required for batch.");
  std::vector<dm::McpProxyRequest> requests;
  try {
    requests = ParseBatchRequests(*arguments.requests);
  } catch (const std::exception&) {
    return Invalid(
        "Failed to parse batch requests. Ensure 'requests' is a JSON array of {server,tool,arguments?,hint?} "
        "objects.");
  }
  if (requests.empty()) return Invalid("Batch requests array is empty.");
  std::vector<dm::McpResult> results = services_.proxy().InvokeBatch(requests, stop);
  size_t failed = 0;
  for (const auto& result : results) failed += result.is_error ? 1 : 0;
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line("Batch completed: " + std::to_string(results.size()) + " request(s) \u2014 " +
            std::to_string(results.size() - failed) + " succeeded, " + std::to_string(failed) + " failed.")
      .Line()
      .Line("RESULTS");
  for (size_t i = 0; i < results.size(); ++i) {
    const dm::McpResult& result = results[i];
    text.Line("  [" + std::to_string(i) + "] " + result.server_name + "/" + result.tool_name + " " +
              (result.is_error ? "ERROR" : "OK") + " (" + Milliseconds(result.latency.elapsed) + "ms)");
    if (result.is_error && result.error) {
      text.Line("      " + result.error->code + ": " + result.error->message);
    } else {
      text.Line("      " + Truncate(result.compressed_response, 200));
    }
  }
  return McpToolResult::Ok(text.Take());
}

McpCallToolResult DrovMcpTool::Schema(const Arguments& arguments, std::stop_token stop) const {
  const dm::McpSchemaManifest manifest = services_.proxy().GetSchema(stop);
  std::vector<const dm::McpServerSchema*> servers;
  for (const auto& server : manifest.servers) {
    if (Blank(arguments.server) || common::EqualsIgnoreCase(server.server_name, *arguments.server)) {
      servers.push_back(&server);
    }
  }
  if (servers.empty() && !Blank(arguments.server) && manifest.errors) {
    // Configured, but its listing failed: that failure is the answer, as
    // `mcp tools --server` gives it.
    for (const auto& error : *manifest.errors) {
      if (common::EqualsIgnoreCase(error.server_name, *arguments.server)) {
        return McpToolResult::Err(error.code, error.message);
      }
    }
  }
  if (servers.empty()) {
    return McpToolResult::Ok(Blank(arguments.server) ? "SUMMARY\nNo MCP servers configured."
                                                     : "SUMMARY\nServer '" + *arguments.server + "' not found.");
  }
  size_t tools = 0;
  for (const auto* server : servers) tools += server->tools.size();
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line("Schema: " + std::to_string(servers.size()) + " server(s), " + std::to_string(tools) + " tool(s).")
      .Line()
      .Line("SCHEMA");
  for (const auto* server : servers) {
    text.Line("  " + server->server_name + " (" + std::to_string(server->tools.size()) + " tool(s)):");
    for (const auto& tool : server->tools) text.Line("    " + tool.name + ": " + tool.description);
  }
  if (manifest.errors && !manifest.errors->empty()) {
    text.Line().Line("WARNINGS");
    for (const auto& error : *manifest.errors) {
      text.Line("  " + error.server_name + " [" + error.code + "]: " + error.message);
    }
  }
  return McpToolResult::Ok(text.Take());
}

McpCallToolResult DrovMcpTool::Search(const Arguments& arguments, std::stop_token stop) const {
  if (Blank(arguments.query)) return Invalid("'query' is required for search.");
  const auto results = services_.proxy().SearchTools(*arguments.query, stop);
  if (results.empty()) return McpToolResult::Ok("SUMMARY\nNo tools matching '" + *arguments.query + "'.");
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line("Found " + std::to_string(results.size()) + " tool(s) matching '" + *arguments.query + "'.")
      .Line()
      .Line("RESULTS");
  for (const auto& result : results) {
    text.Line("  " + result.server_name + "/" + result.tool_name + " (score=" + common::FormatFixed(result.score, 2) +
              "): " + result.description);
  }
  return McpToolResult::Ok(text.Take());
}

McpCallToolResult DrovMcpTool::AuthCheck(const Arguments& arguments, std::stop_token stop) const {
  if (Blank(arguments.server)) return Invalid("'server' is required for auth_check.");
  const std::string& name = *arguments.server;
  auto loaded = services_.definitions().Load(stop);
  if (!loaded.IsOk()) {
    Log(common::LogLevel::kError, "auth_check: failed to load server definitions: " + loaded.Error().message);
    return McpToolResult::Err("SchemaUnavailable", "Failed to load server configuration.");
  }
  const dm::McpServerDefinition* server = nullptr;
  for (const auto& candidate : loaded.Value()) {
    if (common::EqualsIgnoreCase(candidate.name, name)) {
      server = &candidate;
      break;
    }
  }
  if (server == nullptr) return McpToolResult::Err("UnknownServer", "Server '" + name + "' not found in configuration.");
  dm::McpAuthContext context;
  try {
    context = services_.auth_provider().GetAuthContext(*server, stop);
    // An MCP OAuth server's connections carry the token stored for its
    // endpoint: without one (or a refresh token) every connection would
    // fail, and a stored one must be one the server still accepts.
    if (server->auth && std::holds_alternative<dm::McpOAuthConfig>(*server->auth)) {
      const auto store = services_.oauth_token_stores().Create(
          server->name, server->transport.endpoint.value_or(""));
      if (!store.GetTokens(stop) && !store.GetRefreshToken(stop)) {
        throw application::ports::McpCredentialResolutionError("no stored MCP OAuth token");
      }
      if (std::optional<dm::McpSchemaError> failed =
              services_.proxy().CheckConnection(server->name, stop)) {
        throw application::ports::McpCredentialResolutionError(failed->message);
      }
    }
  } catch (const common::OperationCanceledError&) {
    if (stop.stop_requested()) throw;
    return McpToolResult::Err("AuthRequired", "Auth check failed for '" + name + "'.");
  } catch (const std::exception& error) {
    common::LogLazy(common::LogLevel::kDebug, kLogCategory, [&] {
      return "Auth check failed for server '" + name + "'\n" + common::RedactDiagnostic(error.what());
    });
    return McpToolResult::Err("AuthRequired", "Auth check failed for '" + name + "'.");
  }
  ToolTextBuilder text;
  text.Line("SUMMARY")
      .Line("Auth check passed for '" + name + "'.")
      .Line()
      .Line("DETAILS")
      .Line("  Auth mode:           " + std::string(dm::AuthDisplayName(server->auth)))
      .Line("  Headers resolved:    " + std::to_string(context.headers.size()))
      .Line(std::string("  Bearer token:        ") + (context.bearer_token ? "present" : "absent"))
      .Line(std::string("  Client certificate:  ") + (context.client_certificate_path ? "configured" : "none"));
  return McpToolResult::Ok(text.Take());
}

}  // namespace drov::infrastructure::mcp::tools
