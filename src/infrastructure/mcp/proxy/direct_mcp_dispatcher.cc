#include "infrastructure/mcp/proxy/direct_mcp_dispatcher.h"

#include <future>
#include <limits>
#include <variant>

#include "common/cancellation.h"
#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "common/shell_quote.h"
#include "common/text.h"
#include "infrastructure/mcp/http/http_client_options.h"
#include "infrastructure/mcp/oauth/oauth_metadata.h"

namespace drov::infrastructure::mcp::proxy {

using domain::mcp::JsonPayload;
using domain::mcp::McpProxyError;
using domain::mcp::McpProxyRequest;
using domain::mcp::McpResult;
using domain::mcp::McpSchemaError;
using domain::mcp::McpSchemaManifest;
using domain::mcp::McpServerDefinition;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.DirectMcpDispatcher";

void Log(common::LogLevel level, const std::string& message) { common::Log(level, kLogCategory, message); }

/// Every problem of a definition as "field: message", joined by "; ".
std::optional<std::string> ValidationProblems(const application::services::McpConfigValidationService& validator,
                                              const McpServerDefinition& definition) {
  auto validated = validator.Validate({definition});
  if (validated.IsOk()) return std::nullopt;
  std::string joined;
  for (const auto& error : validated.Error()) {
    if (!joined.empty()) joined += "; ";
    joined += error.field + ": " + error.message;
  }
  return joined;
}

ordered_json Normalise(const ordered_json& value) {
  if (value.is_object()) {
    ordered_json out = ordered_json::object();
    for (const auto& [key, item] : value.items()) out[key] = Normalise(item);
    return out;
  }
  if (value.is_array()) {
    ordered_json out = ordered_json::array();
    for (const auto& item : value) out.push_back(Normalise(item));
    return out;
  }
  // Beyond the signed 64-bit range an integer is carried as a double.
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<double>(value.get<uint64_t>());
  }
  return value;
}

/// The bound of a call or listing when neither the caller nor the server's
/// configuration gives one: a server that never answers must not hold the
/// caller for ever. The same bound other MCP clients use.
constexpr std::chrono::seconds kDefaultRequestTimeout{60};

client::Deadline CallDeadline(std::optional<common::Ticks> timeout) {
  return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                timeout ? *timeout : common::Ticks(kDefaultRequestTimeout));
}

/// The scopes a server refused a request for want of (a 403 with an
/// "insufficient_scope" Bearer challenge); none for any other failure.
std::optional<std::string> MissingScope(const std::exception& error) {
  const auto* refused = dynamic_cast<const http::McpHttpError*>(&error);
  if (refused == nullptr || refused->status() != 403) return std::nullopt;
  return oauth::InsufficientScope(refused->www_authenticate());
}

bool SignsInWithOAuth(const McpServerDefinition& definition) {
  return definition.auth && std::holds_alternative<domain::mcp::McpOAuthConfig>(*definition.auth);
}

/// What to tell a caller that cannot sign in itself: the scopes and, for a
/// server that takes the browser sign-in, the command that asks for them.
std::string MissingScopeMessage(const McpServerDefinition& definition, const std::string& what,
                                const std::string& scope) {
  std::string message = "Server '" + definition.name + "' needs the scope '" + scope + "' for " + what + ".";
  if (SignsInWithOAuth(definition)) {
    message += " Sign in for it with: drov mcp auth login --server " + common::ShellWord(definition.name) +
               " --scope " + common::ShellWord(scope);
  }
  return message;
}

common::Ticks Since(const common::DateTimeOffset& start, const application::ports::IClock& clock) {
  return std::chrono::floor<common::Ticks>(clock.UtcNow()) - start.utc;
}

}  // namespace

ordered_json DirectMcpDispatcher::ParseArguments(std::string_view text) {
  if (common::IsNullOrWhiteSpace(text)) return ordered_json::object();
  // Bounded: Normalise and the writers walk the value recursively.
  ordered_json parsed = common::ParseJsonStrict(text, common::kProtocolJsonMaxDepth);
  return parsed.is_object() ? Normalise(parsed) : ordered_json::object();
}

std::string DirectMcpDispatcher::BuildRawJson(const protocol::McpCallToolResult& result) {
  common::JsonWriter writer(common::JsonStyle{false, common::JsonEscaping::kRelaxed});
  writer.BeginArray();
  for (const auto& block : result.content) {
    if (block.IsOtherKind() && !block.json.empty()) {
      writer.Raw(block.json);
      continue;
    }
    writer.BeginObject().Member("type", block.type);
    if (block.type == "text") {
      writer.Member("text", block.text);
    } else if (block.type == "image" || block.type == "audio") {
      writer.Member("data", block.data).Member("mimeType", block.mime_type);
    }
    writer.EndObject();
  }
  writer.EndArray();
  return std::move(writer).Take();
}

std::string DirectMcpDispatcher::BuildText(const protocol::McpCallToolResult& result) {
  std::string text;
  bool after_json = false;
  for (const auto& block : result.content) {
    if (block.type == "text") {
      if (block.text.empty()) continue;
      if (after_json) text += '\n';
      text += block.text;
      after_json = false;
    } else if (block.IsOtherKind() && !block.json.empty()) {
      if (!text.empty() && text.back() != '\n') text += '\n';
      text += block.json;
      after_json = true;
    }
  }
  return text;
}

void DirectMcpDispatcher::InvalidateIfClosed(const std::string& name,
                                             const McpClientConnectionFactory::Client& client) const {
  if (!client->IsOpen()) clients_.Invalidate(name, client);
}

McpSchemaManifest DirectMcpDispatcher::GetSchema(std::stop_token stop) const {
  McpSchemaManifest manifest;
  std::vector<McpSchemaError> errors;
  auto loaded = definitions_.Load(stop);
  if (!loaded.IsOk()) {
    Log(common::LogLevel::kError, "Failed to load server definitions: " + loaded.Error().message);
    manifest.errors = std::vector<McpSchemaError>{
        {"(config)", "SchemaUnavailable", "Failed to load server configuration."}};
    return manifest;
  }
  // Every server is asked at once, each within its own bound, so servers
  // that do not answer cost one time-out together, not one each.
  std::vector<std::future<ServerListing>> listings;
  for (const McpServerDefinition& definition : loaded.Value()) {
    listings.push_back(
        std::async(std::launch::async, [this, &definition, stop] { return ListServer(definition, stop); }));
  }
  // All are awaited before a failure passes on, so none outlives the call.
  std::exception_ptr failure;
  for (auto& listing : listings) {
    try {
      ServerListing listed = listing.get();
      if (listed.schema) manifest.servers.push_back(std::move(*listed.schema));
      if (listed.error) errors.push_back(std::move(*listed.error));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (!errors.empty()) manifest.errors = std::move(errors);
  return manifest;
}

DirectMcpDispatcher::ServerListing DirectMcpDispatcher::ListServer(const McpServerDefinition& definition,
                                                                   std::stop_token stop) const {
  ServerListing listed;
  if (auto problems = ValidationProblems(validator_, definition)) {
    Log(common::LogLevel::kWarning, "Skipping invalid server config '" + definition.name + "': " + *problems);
    listed.error = McpSchemaError{definition.name, "InvalidRequest", *problems};
    return listed;
  }
  auto client = clients_.GetOrCreate(definition, stop);
  if (!client.IsOk()) {
    Log(common::LogLevel::kWarning, "Skipping schema for '" + definition.name + "': " + client.Error().message);
    listed.error = McpSchemaError{definition.name, client.Error().code, client.Error().message};
    return listed;
  }
  try {
    domain::mcp::McpServerSchema schema{definition.name, {}};
    for (auto& tool : client.Value()->ListTools(stop, CallDeadline(definition.request_timeout))) {
      schema.tools.push_back({tool.name, tool.description.value_or(""), JsonPayload{tool.input_schema_json}});
    }
    listed.schema = std::move(schema);
  } catch (const std::exception& error) {
    Log(common::LogLevel::kWarning, "Failed to list tools for server '" + definition.name + "'\n" + error.what());
    clients_.Invalidate(definition.name, client.Value());
    if (std::optional<std::string> scope = MissingScope(error)) {
      listed.error =
          McpSchemaError{definition.name, "AuthRequired", MissingScopeMessage(definition, "its tool list", *scope)};
    } else {
      listed.error = McpSchemaError{definition.name, "SchemaUnavailable",
                                    "Failed to retrieve tools from server '" + definition.name + "': " + error.what()};
    }
  }
  return listed;
}

McpResult DirectMcpDispatcher::Invoke(const McpProxyRequest& request, std::stop_token stop) const {
  const common::DateTimeOffset start{std::chrono::floor<common::Ticks>(clock_.UtcNow()), 0};
  auto error_result = [&](std::string code, std::string message, common::Ticks elapsed = common::Ticks(0)) {
    McpResult result;
    result.server_name = request.server_name;
    result.tool_name = request.tool_name;
    result.latency = {start, elapsed};
    result.is_error = true;
    result.error = McpProxyError{std::move(code), std::move(message), request.server_name, request.tool_name};
    return result;
  };

  auto loaded = definitions_.Load(stop);
  if (!loaded.IsOk()) return error_result("UnknownServer", "Failed to load server definitions.");
  const McpServerDefinition* definition = nullptr;
  for (const auto& candidate : loaded.Value()) {
    if (candidate.name == request.server_name) {
      definition = &candidate;
      break;
    }
  }
  if (definition == nullptr) {
    return error_result("UnknownServer", "No server named '" + request.server_name + "' is configured.");
  }
  if (auto problems = ValidationProblems(validator_, *definition)) return error_result("InvalidRequest", *problems);
  auto client = clients_.GetOrCreate(*definition, stop);
  if (!client.IsOk()) return error_result(client.Error().code, client.Error().message);

  ordered_json arguments;
  try {
    arguments = ParseArguments(request.arguments.raw_json);
  } catch (const std::exception& error) {
    Log(common::LogLevel::kWarning,
        "Invalid arguments for '" + request.server_name + "/" + request.tool_name + "'\n" + error.what());
    return error_result("InvalidRequest", std::string("Invalid arguments: ") + error.what());
  }
  const client::Deadline deadline = CallDeadline(request.timeout ? request.timeout : definition->request_timeout);
  try {
    protocol::McpCallToolResult answer = client.Value()->CallTool(request.tool_name, arguments, stop, deadline);
    McpResult result;
    result.server_name = request.server_name;
    result.tool_name = request.tool_name;
    result.raw_response = JsonPayload{BuildRawJson(answer)};
    result.compressed_response = BuildText(answer);
    result.latency = {start, Since(start, clock_)};
    if (answer.is_error.value_or(false)) {
      result.is_error = true;
      result.error = McpProxyError{"RemoteToolError", result.compressed_response, request.server_name,
                                   request.tool_name};
    }
    return result;
  } catch (const client::McpDeadlineExceeded&) {
    // The server was told to stop; the client stays for the other calls on
    // it unless the connection itself is gone.
    InvalidateIfClosed(request.server_name, client.Value());
    return error_result("Timeout", "Request to '" + request.server_name + "' timed out.", Since(start, clock_));
  } catch (const common::OperationCanceledError&) {
    // The caller gave up: the server was told, and the shared client stays
    // for the other calls on it.
    return error_result("ToolInvocationFailed",
                        "Tool invocation failed for '" + request.server_name + "/" + request.tool_name + "'.",
                        Since(start, clock_));
  } catch (const std::exception& error) {
    if (std::optional<std::string> scope = MissingScope(error)) {
      // The connection's token can never do: the next call connects again
      // and so takes up whatever token a sign-in stores meanwhile.
      clients_.Invalidate(request.server_name, client.Value());
      McpResult result = error_result("AuthRequired",
                                      MissingScopeMessage(*definition, "'" + request.tool_name + "'", *scope),
                                      Since(start, clock_));
      if (SignsInWithOAuth(*definition)) result.error->required_scope = std::move(scope);
      return result;
    }
    Log(common::LogLevel::kError,
        "Tool invocation failed for '" + request.server_name + "/" + request.tool_name + "'\n" + error.what());
    // A refused call (an error answer, an HTTP error status) ends only
    // itself; a lost connection ends the client.
    InvalidateIfClosed(request.server_name, client.Value());
    return error_result("ToolInvocationFailed",
                        "Tool invocation failed for '" + request.server_name + "/" + request.tool_name +
                            "': " + error.what(),
                        Since(start, clock_));
  }
}

}  // namespace drov::infrastructure::mcp::proxy
