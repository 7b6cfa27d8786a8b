#include "infrastructure/mcp/proxy/mcp_client_connection_factory.h"

#include <chrono>
#include <variant>
#include <vector>

#include "application/ports/mcp_auth_provider.h"
#include "common/cancellation.h"
#include "common/log.h"
#include "common/time_format.h"
#include "infrastructure/mcp/auth/stored_oauth_bearer_source.h"
#include "infrastructure/mcp/http/http_client_options.h"

namespace drov::infrastructure::mcp::proxy {

using domain::mcp::McpProxyError;
using domain::mcp::McpServerDefinition;
using Outcome = common::Result<McpClientConnectionFactory::Client, McpProxyError>;

namespace {

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.McpClientConnectionFactory";

/// Every failure logged here is also the caller's result, which an `mcp`
/// command shows as its error line: the entry stays below Warning, out of
/// that command's output, and `serve` (which logs from Information up) keeps
/// it.
void Report(const std::string& message) { common::Log(common::LogLevel::kInformation, kLogCategory, message); }

Outcome Failure(const McpServerDefinition& definition, std::string code, std::string message) {
  return Outcome::Fail(McpProxyError{std::move(code), std::move(message), definition.name, std::nullopt});
}

}  // namespace

std::optional<std::string> CredentialFailure(const McpServerDefinition& definition,
                                             const std::exception& error) {
  if (const auto* unresolved =
          dynamic_cast<const application::ports::McpCredentialResolutionError*>(&error)) {
    return unresolved->what();
  }
  const auto* refused = dynamic_cast<const http::McpHttpError*>(&error);
  const bool oauth =
      definition.auth && std::holds_alternative<domain::mcp::McpOAuthConfig>(*definition.auth);
  if (oauth && refused != nullptr && refused->status() == 401) {
    // Refused again with the token a refresh gave.
    return "Server '" + definition.name + "' refused the OAuth token. " +
           auth::StoredOAuthBearerSources::SignInAgain(definition.name);
  }
  return std::nullopt;
}

std::shared_ptr<std::timed_mutex> McpClientConnectionFactory::LockOf(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto& slot = locks_[name];
  if (!slot) slot = std::make_shared<std::timed_mutex>();
  return slot;
}

McpClientConnectionFactory::Client McpClientConnectionFactory::Cached(const std::string& name) {
  Client lost;
  {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(name);
    if (it == clients_.end()) return nullptr;
    if (it->second->IsOpen()) return it->second;
    lost = std::move(it->second);
    clients_.erase(it);
  }
  // The next call would only fail on it: connect again instead.
  lost->Close();
  return nullptr;
}

Outcome McpClientConnectionFactory::GetOrCreate(const McpServerDefinition& definition, std::stop_token stop) {
  if (Client cached = Cached(definition.name)) return Outcome::Ok(std::move(cached));
  auto name_lock = LockOf(definition.name);
  // Waits for another caller's connect, giving up when `stop` fires.
  while (!name_lock->try_lock_for(std::chrono::milliseconds(50))) common::ThrowIfCancellationRequested(stop);
  std::unique_lock held(*name_lock, std::adopt_lock);
  if (Client cached = Cached(definition.name)) return Outcome::Ok(std::move(cached));
  return CreateAndCache(definition, stop);
}

Outcome McpClientConnectionFactory::CreateAndCache(const McpServerDefinition& definition, std::stop_token stop) {
  client::Deadline deadline;
  if (definition.connect_timeout) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(*definition.connect_timeout);
  }
  try {
    Client created(connect_(definition, stop, deadline));
    std::lock_guard lock(mutex_);
    clients_[definition.name] = created;
    return Outcome::Ok(created);
  } catch (const client::McpDeadlineExceeded&) {
    Report("Connection to MCP server '" + definition.name + "' timed out after " +
         (definition.connect_timeout ? common::FormatTimeSpan(*definition.connect_timeout) : std::string("(none)")));
    return Failure(definition, "Timeout", "Connection to '" + definition.name + "' timed out.");
  } catch (const std::exception& error) {
    if (std::optional<std::string> reason = CredentialFailure(definition, error)) {
      // The reason names a reference, a server or the sign-in command,
      // never a value, and tells the user what to do.
      Report("Credential resolution failed for server '" + definition.name + "': " + *reason);
      return Failure(
          definition, "AuthRequired",
          "Credential resolution failed for server '" + definition.name + "'. " + *reason);
    }
    Report("Failed to create MCP client for server '" + definition.name + "'\n" + error.what());
    return Failure(definition, "ConnectionFailed",
                   "Failed to connect to server '" + definition.name + "': " + error.what());
  }
}

void McpClientConnectionFactory::Invalidate(const std::string& name, const Client& failed) {
  Client removed;
  {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(name);
    if (it == clients_.end() || (failed && it->second != failed)) return;
    removed = std::move(it->second);
    clients_.erase(it);
  }
  removed->Close();
}

void McpClientConnectionFactory::DisposeAll() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, client] : clients_) names.push_back(name);
  }
  for (const auto& name : names) Invalidate(name);
}

}  // namespace drov::infrastructure::mcp::proxy
