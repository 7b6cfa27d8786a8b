#include "application/services/mcp_proxy_service.h"

#include <future>

#include "common/text.h"

namespace drov::application::services {

using domain::mcp::McpProxyError;
using domain::mcp::McpProxyRequest;
using domain::mcp::McpResult;

McpResult McpProxyService::Invoke(const McpProxyRequest& request, std::stop_token stop) const {
  if (common::IsNullOrWhiteSpace(request.server_name)) return InvalidRequest(request, "ServerName is required.");
  if (common::IsNullOrWhiteSpace(request.tool_name)) return InvalidRequest(request, "ToolName is required.");
  return compression_.Compress(dispatcher_.Invoke(request, stop), request.compression_hint);
}

std::vector<McpResult> McpProxyService::InvokeBatch(const std::vector<McpProxyRequest>& requests,
                                                    std::stop_token stop) const {
  std::vector<std::future<McpResult>> running;
  running.reserve(requests.size());
  for (const auto& request : requests) {
    running.push_back(std::async(std::launch::async, [this, &request, stop] { return Invoke(request, stop); }));
  }
  std::vector<McpResult> results;
  results.reserve(requests.size());
  // Every call is awaited before a failure is passed on, so none outlives
  // the batch.
  std::exception_ptr failure;
  for (auto& call : running) {
    try {
      results.push_back(call.get());
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return results;
}

std::vector<domain::mcp::McpToolSearchResult> McpProxyService::SearchTools(std::string_view query,
                                                                          std::stop_token stop) const {
  return search_index_.Search(dispatcher_.GetSchema({}, stop), query);
}

McpResult McpProxyService::InvalidRequest(const McpProxyRequest& request, std::string message) const {
  McpResult result;
  result.server_name = request.server_name;
  result.tool_name = request.tool_name;
  result.latency.started_at = common::DateTimeOffset{std::chrono::floor<common::Ticks>(clock_.UtcNow()), 0};
  result.is_error = true;
  result.error = McpProxyError{"InvalidRequest", std::move(message), request.server_name, request.tool_name};
  return result;
}

std::optional<domain::mcp::McpSchemaError> McpProxyService::CheckConnection(
    const std::string& server, std::stop_token stop) const {
  const domain::mcp::McpSchemaManifest manifest =
      dispatcher_.GetSchema({server, std::nullopt}, stop);
  if (!manifest.errors) return std::nullopt;
  for (const domain::mcp::McpSchemaError& error : *manifest.errors) {
    // A listing that failed once connected says nothing against the
    // credentials.
    if (error.code != "SchemaUnavailable") return error;
  }
  return std::nullopt;
}

}  // namespace drov::application::services
