#ifndef DROV_INFRASTRUCTURE_MCP_PROXY_MCP_CLIENT_CONNECTION_FACTORY_H_
#define DROV_INFRASTRUCTURE_MCP_PROXY_MCP_CLIENT_CONNECTION_FACTORY_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "common/result.h"
#include "domain/mcp/mcp_server_definition.h"
#include "domain/mcp/proxy_records.h"
#include "infrastructure/mcp/client/mcp_client.h"

namespace drov::infrastructure::mcp::proxy {

/// What to tell the caller when `error`, raised while connecting to or
/// calling `definition`'s server, means its credentials were refused or
/// cannot be had (the message names the way out, such as the command that
/// signs in again); none for any other failure.
std::optional<std::string> CredentialFailure(const domain::mcp::McpServerDefinition& definition,
                                             const std::exception& error);

/// At most one connected client per server name (exact, case-sensitive) for
/// the life of the factory. The first call for a name connects under that
/// name's lock, bounded by the server's connect time-out; concurrent first
/// calls wait for that one connection. A cached
/// client whose connection is gone (a closed event stream, a server that
/// exited, a session the server forgot) is closed and replaced before it is
/// handed out. A failed connect caches nothing and becomes "AuthRequired",
/// "Timeout" or "ConnectionFailed". Destruction closes every cached client,
/// so no server outlives the process's use.
class McpClientConnectionFactory {
 public:
  using Client = std::shared_ptr<client::IMcpClient>;
  using Connector = std::function<std::unique_ptr<client::IMcpClient>(
      const domain::mcp::McpServerDefinition&, std::stop_token, client::Deadline)>;

  explicit McpClientConnectionFactory(Connector connect) : connect_(std::move(connect)) {}
  ~McpClientConnectionFactory() { DisposeAll(); }
  McpClientConnectionFactory(const McpClientConnectionFactory&) = delete;
  McpClientConnectionFactory& operator=(const McpClientConnectionFactory&) = delete;

  /// The cached client, or a new one. A cancellation of `stop` while
  /// waiting for another caller's connect is thrown.
  common::Result<Client, domain::mcp::McpProxyError> GetOrCreate(const domain::mcp::McpServerDefinition& definition,
                                                                 std::stop_token stop);

  /// Removes and closes the name's client when it is still `failed` (a
  /// newer client made in the meantime stays); without `failed`, whatever
  /// is cached. An unknown name is ignored.
  void Invalidate(const std::string& name, const Client& failed = nullptr);

  /// Closes every cached client, one after the other.
  void DisposeAll();

 private:
  common::Result<Client, domain::mcp::McpProxyError> CreateAndCache(const domain::mcp::McpServerDefinition& definition,
                                                                    std::stop_token stop);
  /// The cached client of `name` while its connection lasts; a lost one
  /// is removed and closed.
  Client Cached(const std::string& name);
  std::shared_ptr<std::timed_mutex> LockOf(const std::string& name);

  Connector connect_;
  std::mutex mutex_;
  std::map<std::string, Client> clients_;
  std::map<std::string, std::shared_ptr<std::timed_mutex>> locks_;
};

}  // namespace drov::infrastructure::mcp::proxy

#endif  // DROV_INFRASTRUCTURE_MCP_PROXY_MCP_CLIENT_CONNECTION_FACTORY_H_
