// The `mcp` subcommands that reach upstream servers: invoke, batch, search,
// schema and tools. Thin fronts over the proxy service; every text they show
// of an answer passes the secret redaction first.

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/commands/mcp_auth_login.h"
#include "cli/commands/mcp_command.h"
#include "cli/commands/mcp_command_kit.h"
#include "cli/json/mcp_json_context.h"
#include "common/diagnostic_redaction.h"
#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "common/number_format.h"
#include "common/text.h"

namespace drov::cli::commands {
namespace {

namespace dm = domain::mcp;
using json::McpJsonContext;
using nlohmann::ordered_json;

std::string Milliseconds(common::Ticks elapsed) {
  return std::to_string(std::llround(std::chrono::duration<double, std::milli>(elapsed).count()));
}

std::string Redacted(std::string_view text) { return common::RedactDiagnostic(text); }

/// Every text of a result that may quote a resolved secret, redacted where
/// it is: an answer may be large, so it is rewritten only when it holds one.
void RedactInPlace(dm::McpResult& result) {
  common::RedactDiagnosticInPlace(result.raw_response.raw_json);
  common::RedactDiagnosticInPlace(result.compressed_response);
  if (result.structured_content) common::RedactDiagnosticInPlace(result.structured_content->raw_json);
  if (result.meta) common::RedactDiagnosticInPlace(result.meta->raw_json);
  if (result.error) common::RedactDiagnosticInPlace(result.error->message);
}

void WriteFailure(const dm::McpResult& result) {
  mcp_kit::WriteCodedError(result.error ? result.error->code : "ToolInvocationFailed",
                           Redacted(result.error ? result.error->message : ""));
}

/// The optional string member `name`; null and absent give nothing, any
/// other JSON type throws.
std::optional<std::string> OptionalString(const ordered_json& element, const char* name) {
  auto it = element.find(name);
  if (it == element.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("'") + name + "' must be a string.");
  return it->get<std::string>();
}

/// The manifest's servers and errors that `--server` keeps (all without it).
dm::McpSchemaManifest Filtered(const dm::McpSchemaManifest& manifest, const std::optional<std::string>& server) {
  if (!server || common::IsNullOrWhiteSpace(*server)) return manifest;
  dm::McpSchemaManifest kept;
  for (const auto& schema : manifest.servers) {
    if (common::EqualsIgnoreCase(schema.server_name, *server)) kept.servers.push_back(schema);
  }
  if (manifest.errors) {
    kept.errors.emplace();
    for (const auto& error : *manifest.errors) {
      if (common::EqualsIgnoreCase(error.server_name, *server)) kept.errors->push_back(error);
    }
  }
  return kept;
}

void WriteWarnings(const dm::McpSchemaManifest& manifest) {
  if (!manifest.errors) return;
  for (const auto& error : *manifest.errors) mcp_kit::WriteWarning(error.code, error.server_name, error.message);
}

/// `--timeout-ms`, the bound of each call: absent when not given, an error
/// text when it is not a positive number of milliseconds.
std::optional<common::Ticks> CallTimeout(const ParseResult& parsed, std::optional<std::string>& error) {
  const std::optional<std::string> text = parsed.Value("--timeout-ms");
  if (!text) return std::nullopt;
  const std::optional<int32_t> value = common::ParseInt32(*text);
  if (!value || *value <= 0) {
    error = "--timeout-ms must be greater than 0.";
    return std::nullopt;
  }
  return std::chrono::duration_cast<common::Ticks>(std::chrono::milliseconds(*value));
}

/// `--timeout-ms` of the commands that reach servers, which read it above.
Option CallTimeoutOption() {
  Option option{{"--timeout-ms"}, "Bound each server call in milliseconds.", "milliseconds", OptionArity::kOne};
  option.int32_value = true;
  return option;
}

bool NothingKept(const dm::McpSchemaManifest& manifest) {
  return manifest.servers.empty() && (!manifest.errors || manifest.errors->empty());
}

/// The schemas `tools` and `schema` show: of the server `--server` names
/// (no other is started), else of every server, each listed within
/// `--timeout-ms` when given. Nullopt when they are in `manifest`, else the
/// exit code of the failure reported: the request failed, the option is
/// off, or `--server` names no configured server (the configuration's own
/// failure is reported then, as the reason no server was found).
std::optional<int> FetchSchema(const McpCommandServices& services, const ParseResult& parsed,
                               InvocationContext& context, const char* failure, dm::McpSchemaManifest& manifest) {
  std::optional<std::string> invalid;
  dm::McpSchemaQuery query;
  query.server = parsed.Value("--server");
  query.timeout = CallTimeout(parsed, invalid);
  if (invalid) {
    mcp_kit::WriteError(*invalid);
    return mcp_kit::kExitFailure;
  }
  dm::McpSchemaManifest listed;
  try {
    listed = services.proxy().GetSchema(query, context.StopToken());
  } catch (const std::exception&) {
    mcp_kit::WriteCodedError("SchemaUnavailable", failure);
    return mcp_kit::kExitFailure;
  }
  manifest = Filtered(listed, query.server);
  if (!query.server || common::IsNullOrWhiteSpace(*query.server) || !NothingKept(manifest)) return std::nullopt;
  if (listed.errors) {
    WriteWarnings(listed);
  } else {
    mcp_kit::WriteCodedError("UnknownServer", "No server named '" + *query.server + "' is configured.");
  }
  return mcp_kit::kExitFailure;
}

/// A call the server refused for want of scopes (step-up): the user is
/// told, the browser sign-in runs for them as `mcp auth login --scope`
/// would, and the call is made once more. Without the sign-in, or when it
/// fails, the refusal stands (with the sign-in's reason on standard error).
dm::McpResult StepUpAndRetry(const McpCommandServices& services, const dm::McpProxyRequest& request,
                             dm::McpResult refused, std::stop_token stop) {
  if (!services.browser_oauth) return refused;
  const std::string& scope = *refused.error->required_scope;
  auto report = [](const std::string& line) { mcp_kit::WriteErrorLine(line); };
  report("Server '" + request.server_name + "' needs the scope '" + scope + "' for '" + request.tool_name +
         "'; signing in again.");
  int exit_code = mcp_kit::kExitOk;
  AuthLoginOptions login;
  login.scope = scope;
  login.report = report;
  if (std::optional<std::string> failure = DoAuthLogin(services, request.server_name, exit_code, stop, login)) {
    mcp_kit::WriteReason(Redacted(FormatOAuthError(failure)));
    return refused;
  }
  return services.proxy().Invoke(request, stop);
}

}  // namespace

std::vector<dm::McpProxyRequest> ParseBatchFile(const std::string& text, const std::optional<std::string>& server) {
  ordered_json root = common::ParseJsonStrict(text, common::kProtocolJsonMaxDepth);
  if (!root.is_array()) throw std::invalid_argument("Batch file must contain a JSON array.");
  std::vector<dm::McpProxyRequest> requests;
  for (const auto& element : root) {
    if (!element.is_object()) throw std::invalid_argument("Each batch request must be an object.");
    if (!element.contains("tool")) throw std::invalid_argument("A batch request has no 'tool'.");
    dm::McpProxyRequest request;
    request.server_name = OptionalString(element, "server").value_or(server.value_or(""));
    request.tool_name = OptionalString(element, "tool").value_or("");
    auto arguments = element.find("arguments");
    request.arguments.raw_json = arguments == element.end() ? "{}" : arguments->dump();
    request.compression_hint = dm::ParseCompressionHint(OptionalString(element, "hint"));
    requests.push_back(std::move(request));
  }
  return requests;
}

Command McpCommand::BuildInvoke() const {
  Command invoke("invoke", "Invoke a tool on an upstream MCP server.");
  invoke.AddOption(mcp_kit::TextOption("--server", "Upstream server name.", "server", true));
  invoke.AddOption(mcp_kit::TextOption("--tool", "Tool name on the server.", "tool", true));
  invoke.AddOption(mcp_kit::TextOption("--arguments", "Tool arguments as a JSON object string.", "json"));
  invoke.AddOption(mcp_kit::TextOption("--hint", "Compression hint: raw | summary | structured.", "hint"));
  invoke.AddOption(mcp_kit::FlagOption("--json", "Output result as JSON."));
  invoke.AddOption(CallTimeoutOption());
  invoke.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    dm::McpProxyRequest request;
    request.server_name = parsed.Value("--server").value_or("");
    request.tool_name = parsed.Value("--tool").value_or("");
    request.arguments.raw_json = parsed.Value("--arguments").value_or("{}");
    request.compression_hint = dm::ParseCompressionHint(parsed.Value("--hint"));
    std::optional<std::string> invalid;
    request.timeout = CallTimeout(parsed, invalid);
    if (invalid) {
      mcp_kit::WriteError(*invalid);
      return mcp_kit::kExitFailure;
    }
    dm::McpResult result;
    try {
      result = services.proxy().Invoke(request, context.StopToken());
      if (result.is_error && result.error && result.error->required_scope) {
        result = StepUpAndRetry(services, request, std::move(result), context.StopToken());
      }
    } catch (const std::exception& error) {
      mcp_kit::WriteError(Redacted(error.what()));
      return mcp_kit::kExitFailure;
    }
    if (parsed.Has("--json")) {
      RedactInPlace(result);
      McpJsonContext::Print(stdout, result);
      return mcp_kit::kExitOk;
    }
    if (result.is_error) {
      WriteFailure(result);
      return mcp_kit::kExitFailure;
    }
    common::RedactDiagnosticInPlace(result.compressed_response);
    mcp_kit::WriteOut(result.compressed_response);
    std::string duration = "duration: " + Milliseconds(result.latency.elapsed) + "ms\n";
    std::fwrite(duration.data(), 1, duration.size(), stderr);
    return mcp_kit::kExitOk;
  });
  return invoke;
}

Command McpCommand::BuildBatch() const {
  Command batch("batch", "Invoke multiple tools in parallel.");
  batch.AddOption(mcp_kit::TextOption("--server", "Default server name for requests that omit it.", "server"));
  batch.AddOption(
      mcp_kit::TextOption("--file", "Path to a JSON file containing a batch requests array.", "file", true));
  batch.AddOption(mcp_kit::FlagOption("--json", "Output results as JSON."));
  batch.AddOption(CallTimeoutOption());
  batch.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    std::optional<std::string> invalid;
    const std::optional<common::Ticks> timeout = CallTimeout(parsed, invalid);
    if (invalid) {
      mcp_kit::WriteError(*invalid);
      return mcp_kit::kExitFailure;
    }
    const std::filesystem::path file = std::filesystem::absolute(parsed.Value("--file").value_or(""));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      mcp_kit::WriteError("file not found: " + file.string());
      return mcp_kit::kExitFailure;
    }
    std::vector<dm::McpProxyRequest> requests;
    try {
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("cannot open the file");
      std::stringstream text;
      text << in.rdbuf();
      requests = ParseBatchFile(text.str(), parsed.Value("--server"));
    } catch (const std::exception& error) {
      // The why goes on a line of its own after the error line, not in a
      // log entry before it.
      mcp_kit::WriteCodedError("InvalidRequest", "failed to parse batch file.");
      mcp_kit::WriteReason(file.string() + ": " + error.what());
      return mcp_kit::kExitFailure;
    }
    if (requests.empty()) {
      mcp_kit::WriteError("batch file contains no requests.");
      return mcp_kit::kExitFailure;
    }
    for (auto& request : requests) request.timeout = timeout;
    std::vector<dm::McpResult> results;
    try {
      results = services.proxy().InvokeBatch(requests, context.StopToken());
    } catch (const std::exception&) {
      mcp_kit::WriteCodedError("ToolInvocationFailed", "batch invocation failed.");
      return mcp_kit::kExitFailure;
    }
    if (parsed.Has("--json")) {
      for (auto& result : results) RedactInPlace(result);
      McpJsonContext::Print(stdout, results);
      return mcp_kit::kExitOk;
    }
    size_t failed = 0;
    for (const auto& result : results) failed += result.is_error ? 1 : 0;
    mcp_kit::WriteOut("batch: " + std::to_string(results.size()) + " request(s) \u2014 " +
                      std::to_string(results.size() - failed) + " succeeded, " + std::to_string(failed) +
                      " failed.");
    for (const auto& result : results) {
      mcp_kit::WriteOut("  " + result.server_name + "/" + result.tool_name + " " +
                        (result.is_error ? "ERROR" : "OK") + " (" + Milliseconds(result.latency.elapsed) + "ms)");
      if (result.is_error && result.error) {
        mcp_kit::WriteOut(Redacted("    " + result.error->code + ": " + result.error->message));
      }
    }
    return failed > 0 ? mcp_kit::kExitFailure : mcp_kit::kExitOk;
  });
  return batch;
}

Command McpCommand::BuildSearch() const {
  Command search("search", "Search for tools across configured MCP servers.");
  search.AddOption(mcp_kit::TextOption("--query", "Search query text.", "query", true));
  search.AddOption(mcp_kit::FlagOption("--json", "Output results as JSON."));
  search.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    const std::string query = parsed.Value("--query").value_or("");
    std::vector<dm::McpToolSearchResult> results;
    try {
      results = services.proxy().SearchTools(query, context.StopToken());
    } catch (const std::exception&) {
      mcp_kit::WriteCodedError("SchemaUnavailable", "failed to search tools.");
      return mcp_kit::kExitFailure;
    }
    if (parsed.Has("--json")) {
      mcp_kit::WriteOut(McpJsonContext::Serialize(results));
    } else if (results.empty()) {
      mcp_kit::WriteOut("No tools matching '" + query + "'.");
    } else {
      mcp_kit::WriteOut("Found " + std::to_string(results.size()) + " tool(s) matching '" + query + "':");
      for (const auto& result : results) {
        mcp_kit::WriteOut("  " + result.server_name + "/" + result.tool_name +
                          " (score=" + common::FormatFixed(result.score, 2) + "): " + result.description);
      }
    }
    return mcp_kit::kExitOk;
  });
  return search;
}

Command McpCommand::BuildTools() const {
  Command tools("tools", "List available tools across configured MCP servers.");
  tools.AddOption(mcp_kit::TextOption("--server", "Filter tools to a single server.", "server"));
  tools.AddOption(mcp_kit::FlagOption("--json", "Output tool list as JSON."));
  tools.AddOption(CallTimeoutOption());
  tools.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    const std::optional<std::string> server = parsed.Value("--server");
    dm::McpSchemaManifest manifest;
    if (const std::optional<int> failed = FetchSchema(services, parsed, context, "failed to retrieve tool list.",
                                                      manifest)) {
      return *failed;
    }
    if (parsed.Has("--json")) {
      std::vector<json::McpToolListEntryJson> entries;
      for (const auto& schema : manifest.servers) {
        for (const auto& tool : schema.tools) entries.push_back({schema.server_name, tool.name, tool.description});
      }
      mcp_kit::WriteOut(McpJsonContext::Serialize(entries));
      WriteWarnings(manifest);
      return mcp_kit::kExitOk;
    }
    if (NothingKept(manifest)) {
      mcp_kit::WriteOut("No tools found.");
      return mcp_kit::kExitOk;
    }
    for (const auto& schema : manifest.servers) {
      for (const auto& tool : schema.tools) {
        std::string description = tool.description;
        if (common::Utf16Length(description) > 100) {
          description = std::string(common::TruncateUtf16(description, 100)) + "\u2026";
        }
        mcp_kit::WriteOut("  " + schema.server_name + "/" + tool.name + " \u2014 " + description);
      }
    }
    WriteWarnings(manifest);
    return mcp_kit::kExitOk;
  });
  return tools;
}

Command McpCommand::BuildSchema() const {
  Command schema("schema", "Show tool schemas for configured MCP servers.");
  schema.AddOption(mcp_kit::TextOption("--server", "Filter schema to a single server.", "server"));
  schema.AddOption(mcp_kit::FlagOption("--json", "Output schema as JSON."));
  schema.AddOption(CallTimeoutOption());
  schema.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    dm::McpSchemaManifest manifest;
    if (const std::optional<int> failed = FetchSchema(services, parsed, context, "failed to retrieve schema.",
                                                      manifest)) {
      return *failed;
    }
    if (parsed.Has("--json")) {
      mcp_kit::WriteOut(McpJsonContext::Serialize(manifest));
      return mcp_kit::kExitOk;
    }
    if (NothingKept(manifest)) {
      mcp_kit::WriteOut("No MCP servers configured.");
      return mcp_kit::kExitOk;
    }
    for (const auto& listed : manifest.servers) {
      mcp_kit::WriteOut(listed.server_name + " (" + std::to_string(listed.tools.size()) + " tool(s)):");
      for (const auto& tool : listed.tools) mcp_kit::WriteOut("  " + tool.name + ": " + tool.description);
    }
    WriteWarnings(manifest);
    return mcp_kit::kExitOk;
  });
  return schema;
}

}  // namespace drov::cli::commands
