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
#include "domain/mcp/media_block_line.h"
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

/// The level of an entry about a failure that the caller is also given as
/// its result: an `mcp` command shows that result as its error line, so the
/// entry stays out of its output (below Warning), while `serve`, which logs
/// from Information up, keeps a trace of it.
constexpr common::LogLevel kReported = common::LogLevel::kInformation;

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
  // Sized up front: a large answer is written once, never copied to grow.
  size_t size = 2;
  for (const auto& block : result.content) {
    size += block.text.size() + block.text.size() / 8 + block.data.size() + block.json.size() +
            block.annotations_json.size() + block.meta_json.size() + block.mime_type.size() + 64;
  }
  common::JsonWriter writer(common::JsonStyle{false, common::JsonEscaping::kRelaxed});
  writer.Reserve(size);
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
    if (!block.annotations_json.empty()) writer.Key("annotations").Raw(block.annotations_json);
    if (!block.meta_json.empty()) writer.Key("_meta").Raw(block.meta_json);
    writer.EndObject();
  }
  writer.EndArray();
  return std::move(writer).Take();
}

std::string DirectMcpDispatcher::BuildText(const protocol::McpCallToolResult& result) {
  size_t size = 0;
  for (const auto& block : result.content) size += block.text.size() + block.json.size() + 64;
  std::string text;
  text.reserve(size);
  bool after_line = false;
  for (const auto& block : result.content) {
    if (block.type == "text") {
      if (block.text.empty()) continue;
      if (after_line) text += '\n';
      text += block.text;
      after_line = false;
      continue;
    }
    const bool media = block.type == "image" || block.type == "audio";
    if (!media && block.json.empty()) continue;
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (media) {
      text += domain::mcp::MediaBlockLine(block.type, block.mime_type, block.data);
    } else {
      text += block.json;  // appended where it is: a resource may be large
    }
    after_line = true;
  }
  return text;
}

void DirectMcpDispatcher::InvalidateIfClosed(const std::string& name,
                                             const McpClientConnectionFactory::Client& client) const {
  if (!client->IsOpen()) clients_.Invalidate(name, client);
}

McpSchemaManifest DirectMcpDispatcher::GetSchema(const domain::mcp::McpSchemaQuery& query, std::stop_token stop) const {
  McpSchemaManifest manifest;
  std::vector<McpSchemaError> errors;
  auto loaded = definitions_.Load(stop);
  if (!loaded.IsOk()) {
    Log(kReported, "Failed to load server definitions: " + loaded.Error().message);
    manifest.errors = std::vector<McpSchemaError>{
        {"(config)", "SchemaUnavailable", "Failed to load server configuration."}};
    return manifest;
  }
  // Every server is asked at once, each within its own bound, so servers
  // that do not answer cost one time-out together, not one each. A query
  // about one server starts that server alone.
  std::vector<std::future<ServerListing>> listings;
  for (const McpServerDefinition& definition : loaded.Value()) {
    if (query.server && !common::IsNullOrWhiteSpace(*query.server) &&
        !common::EqualsIgnoreCase(definition.name, *query.server)) {
      continue;
    }
    listings.push_back(std::async(std::launch::async, [this, &definition, &query, stop] {
      return ListServer(definition, query.timeout ? query.timeout : definition.request_timeout, stop);
    }));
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

template <typename Use>
auto DirectMcpDispatcher::WithSession(const McpServerDefinition& definition, Client& client, std::stop_token stop,
                                      Use&& use) const -> decltype(use(client)) {
  try {
    return use(client);
  } catch (const http::McpSessionLost& lost) {
    // The server forgot the session (it restarted): a new connection is a
    // new session. Nothing was done under the old one, so the request is
    // sent once more; a second failure is the caller's to report.
    Log(common::LogLevel::kInformation,
        "Server '" + definition.name + "' lost the session; connecting again: " + lost.what());
    clients_.Invalidate(definition.name, client);
    auto again = clients_.GetOrCreate(definition, stop);
    if (!again.IsOk()) throw ReconnectFailed{again.Error()};
    client = again.Value();
    return use(client);
  }
}

DirectMcpDispatcher::ServerListing DirectMcpDispatcher::ListServer(const McpServerDefinition& definition,
                                                                   std::optional<common::Ticks> timeout,
                                                                   std::stop_token stop) const {
  ServerListing listed;
  if (auto problems = ValidationProblems(validator_, definition)) {
    Log(kReported, "Skipping invalid server config '" + definition.name + "': " + *problems);
    listed.error = McpSchemaError{definition.name, "InvalidRequest", *problems};
    return listed;
  }
  auto connected = clients_.GetOrCreate(definition, stop);
  if (!connected.IsOk()) {
    Log(kReported, "Skipping schema for '" + definition.name + "': " + connected.Error().message);
    listed.error = McpSchemaError{definition.name, connected.Error().code, connected.Error().message};
    return listed;
  }
  Client client = connected.Value();
  const client::Deadline deadline = CallDeadline(timeout);
  try {
    domain::mcp::McpServerSchema schema{definition.name, {}};
    auto tools =
        WithSession(definition, client, stop, [&](const Client& current) { return current->ListTools(stop, deadline); });
    for (auto& tool : tools) {
      domain::mcp::McpToolSchema entry{tool.name, tool.description.value_or(""), JsonPayload{tool.input_schema_json}};
      entry.title = std::move(tool.title);
      if (tool.annotations_json) entry.annotations = JsonPayload{std::move(*tool.annotations_json)};
      if (tool.output_schema_json) entry.output_schema = JsonPayload{std::move(*tool.output_schema_json)};
      schema.tools.push_back(std::move(entry));
    }
    listed.schema = std::move(schema);
  } catch (const ReconnectFailed& failed) {
    listed.error = McpSchemaError{definition.name, failed.error.code, failed.error.message};
  } catch (const std::exception& error) {
    Log(kReported, "Failed to list tools for server '" + definition.name + "'\n" + error.what());
    clients_.Invalidate(definition.name, client);
    if (std::optional<std::string> refused = CredentialFailure(definition, error)) {
      listed.error = McpSchemaError{definition.name, "AuthRequired", *refused};
    } else if (std::optional<std::string> scope = MissingScope(error)) {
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
  auto connected = clients_.GetOrCreate(*definition, stop);
  if (!connected.IsOk()) return error_result(connected.Error().code, connected.Error().message);
  Client client = connected.Value();

  ordered_json arguments;
  try {
    arguments = ParseArguments(request.arguments.raw_json);
  } catch (const std::exception& error) {
    Log(kReported, "Invalid arguments for '" + request.server_name + "/" + request.tool_name + "'\n" + error.what());
    return error_result("InvalidRequest", std::string("Invalid arguments: ") + error.what());
  }
  const client::Deadline deadline = CallDeadline(request.timeout ? request.timeout : definition->request_timeout);
  try {
    protocol::McpCallToolResult answer = WithSession(*definition, client, stop, [&](const Client& current) {
      return current->CallTool(request.tool_name, arguments, stop, deadline);
    });
    McpResult result;
    result.server_name = request.server_name;
    result.tool_name = request.tool_name;
    result.raw_response = JsonPayload{BuildRawJson(answer)};
    result.compressed_response = BuildText(answer);
    if (answer.structured_content_json) result.structured_content = JsonPayload{std::move(*answer.structured_content_json)};
    if (answer.meta_json) result.meta = JsonPayload{std::move(*answer.meta_json)};
    const bool refused = answer.is_error.value_or(false);
    // The blocks are in the raw response and the text now: a large answer
    // is not held a third time.
    answer = {};
    result.latency = {start, Since(start, clock_)};
    if (refused) {
      result.is_error = true;
      result.error = McpProxyError{"RemoteToolError", result.compressed_response, request.server_name,
                                   request.tool_name};
    }
    return result;
  } catch (const ReconnectFailed& failed) {
    return error_result(failed.error.code, failed.error.message, Since(start, clock_));
  } catch (const client::McpDeadlineExceeded&) {
    // The server was told to stop; the client stays for the other calls on
    // it unless the connection itself is gone.
    InvalidateIfClosed(request.server_name, client);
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
      clients_.Invalidate(request.server_name, client);
      McpResult result = error_result("AuthRequired",
                                      MissingScopeMessage(*definition, "'" + request.tool_name + "'", *scope),
                                      Since(start, clock_));
      if (SignsInWithOAuth(*definition)) result.error->required_scope = std::move(scope);
      return result;
    }
    if (std::optional<std::string> refused = CredentialFailure(*definition, error)) {
      // The next call connects again, with whatever a sign-in stores.
      clients_.Invalidate(request.server_name, client);
      return error_result("AuthRequired", *refused, Since(start, clock_));
    }
    Log(kReported,
        "Tool invocation failed for '" + request.server_name + "/" + request.tool_name + "'\n" + error.what());
    // A refused call (an error answer, an HTTP error status) ends only
    // itself; a lost connection ends the client.
    InvalidateIfClosed(request.server_name, client);
    return error_result("ToolInvocationFailed",
                        "Tool invocation failed for '" + request.server_name + "/" + request.tool_name +
                            "': " + error.what(),
                        Since(start, clock_));
  }
}

}  // namespace drov::infrastructure::mcp::proxy
