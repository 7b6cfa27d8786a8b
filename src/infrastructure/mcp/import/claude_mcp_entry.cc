#include "infrastructure/mcp/import/claude_mcp_entry.h"

#include <algorithm>

#include "common/text.h"
#include "infrastructure/mcp/import/import_rules.h"
#include "infrastructure/mcp/import/toml_values.h"

namespace drov::infrastructure::mcp::import {
namespace {

namespace dm = domain::mcp;
using application::ports::McpImportCandidateStatus;

constexpr const char* kAgent = "claude";
using Map = std::vector<std::pair<std::string, std::string>>;

}  // namespace

application::ports::McpImportedConnection ClassifyClaudeEntry(const std::string& name, const std::string& scope,
                                                              const std::string& file,
                                                              const ClaudeMcpServerEntry& entry) {
  auto skip = [&](McpImportCandidateStatus status, std::string detail) {
    return SkippedEntry(kAgent, scope, name, file, status, std::move(detail));
  };
  if (common::EqualsIgnoreCase(name, "drov") || (entry.command && IsDrovServeCommand(*entry.command))) {
    return skip(McpImportCandidateStatus::kSkippedSelf, kSelfEntryDetail);
  }
  // Claude Code expands "${NAME}" in both maps.
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& [key, value] : entry.env.value_or(Map{})) {
    std::optional<std::string> reference = value.empty() ? std::optional<std::string>("") : ValueReference(value, true);
    if (!reference) {
      return skip(McpImportCandidateStatus::kSkippedUnsafeSecret,
                  "env map contains raw values that cannot be imported safely");
    }
    env.emplace_back(key, std::move(*reference));
  }
  std::vector<HeaderReference> headers;
  std::optional<std::string> bearer;
  for (const auto& [key, value] : entry.headers.value_or(Map{})) {
    std::optional<std::string> reference = ValueReference(value, true);
    if (common::EqualsIgnoreCase(key, "Authorization") && common::StartsWithIgnoreCase(value, "Bearer ")) {
      bearer = ValueReference(common::Trim(std::string_view(value).substr(7)), true);
      if (bearer) continue;
    }
    if (!reference) {
      return skip(McpImportCandidateStatus::kSkippedUnsafeSecret,
                  "headers contain raw values that cannot be imported safely; use ${VAR_NAME} references");
    }
    headers.push_back({key, std::move(*reference)});
  }

  // Claude Code expands "${NAME}" and "${NAME:-default}" in the command,
  // its arguments and the address too; Drov would take them as written.
  auto expands = [](const std::optional<std::string>& value) {
    return value && value->find("${") != std::string::npos;
  };
  const bool expanded_args =
      entry.args && std::any_of(entry.args->begin(), entry.args->end(), [](const std::string& arg) {
        return arg.find("${") != std::string::npos;
      });
  if (expands(entry.command) || expanded_args || expands(entry.url) || expands(entry.endpoint)) {
    const char* where = expands(entry.command) ? "command" : expanded_args ? "args" : "url";
    return skip(McpImportCandidateStatus::kSkippedUnsupported,
                std::string(where) +
                    " uses ${…}, which Claude Code expands when it starts the server and Drov "
                    "does not; add the server with the value itself");
  }

  dm::McpServerDefinition server;
  server.name = name;
  const std::string type = common::ToLowerInvariant(entry.type.value_or(""));
  if (type == "stdio" || (type.empty() && entry.command)) {
    const std::string command = entry.command.value_or("");
    if (common::IsNullOrWhiteSpace(command)) {
      return skip(McpImportCandidateStatus::kSkippedIncomplete, "stdio entry missing command");
    }
    if (entry.args && ArgumentsCarryCredentials(*entry.args)) {
      return skip(McpImportCandidateStatus::kSkippedUnsafeSecret, kArgumentCredentialsDetail);
    }
    std::string endpoint = command;
    if (entry.args && !entry.args->empty()) endpoint += " " + JoinCommandWords(*entry.args);
    server.transport = {dm::McpTransportKind::kStdio, std::string(common::Trim(endpoint))};
  } else if (type == "streamablehttp" || type == "streamable_http" || type == "sse" || type == "http" ||
             type == "httpautodetect") {
    const dm::McpTransportKind kind = type == "sse"                                          ? dm::McpTransportKind::kSse
                                      : (type == "http" || type == "httpautodetect") ? dm::McpTransportKind::kHttpAutoDetect
                                                                                             : dm::McpTransportKind::kHttp;
    const std::string endpoint = entry.url ? *entry.url : entry.endpoint.value_or("");
    if (common::IsNullOrWhiteSpace(endpoint)) {
      return skip(McpImportCandidateStatus::kSkippedIncomplete, "remote entry missing url/endpoint");
    }
    if (UrlCarriesCredentials(endpoint)) {
      return skip(McpImportCandidateStatus::kSkippedUnsafeSecret, kUrlCredentialsDetail);
    }
    server.transport = {kind, endpoint};
  } else {
    return skip(McpImportCandidateStatus::kSkippedUnsupported,
                "unsupported transport type: " + entry.type.value_or(""));
  }

  const bool stdio = server.transport.kind == dm::McpTransportKind::kStdio;
  if (stdio && !headers.empty()) return skip(McpImportCandidateStatus::kSkippedUnsupported, "headers are set for a stdio server");
  for (const auto& [key, value] : env) {
    if (key != "Authorization" || common::IsNullOrWhiteSpace(value)) continue;
    // A bearer token from a header as well: two headers to send.
    if (bearer) headers.push_back({key, *bearer});
    bearer = value;
  }
  if (stdio) server.env = std::move(env);
  HeaderAuth auth = AuthForHeaders(headers, bearer);
  if (!auth.auth) return skip(McpImportCandidateStatus::kSkippedUnsupported, *auth.refusal);
  server.auth = std::move(*auth.auth);
  return ImportableEntry(kAgent, scope, file, std::move(server));
}

}  // namespace drov::infrastructure::mcp::import
